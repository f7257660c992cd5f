import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { track } from "../../analytics/analytics";
import { webAddresses } from "../../config";
import { fakeNative } from "../../native/fakeBinding";
import type { FakeBrowser } from "../../native/fakeHealth";
import { useAppStore } from "../../stores/appStore";
import { isOnboardingDone } from "./doneMarker";
import { OnboardingScreen } from "./OnboardingScreen";

vi.mock("../../analytics/analytics", () => ({ track: vi.fn() }));
vi.mock("../protection/deviceSetupReport", () => ({ reportDeviceSetup: vi.fn(async () => {}) }));

const pristine = useAppStore.getState();
const app = () => useAppStore.getState();
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const button = (name: string) => screen.getByRole("button", { name });

const missing = (exe: string, name: string): FakeBrowser => ({ exe, name, profiles: [{ dir: "Default", name: "P" }] });
const ready = (exe: string, name: string): FakeBrowser => ({
  exe,
  name,
  profiles: [{ dir: "Default", name: "P", extension: true }],
});

const onFinished = vi.fn();

/** The screen for student u1 on a device with these browsers, after the root's first health check. */
async function showOnboarding(browsers: FakeBrowser[], userId = "u1") {
  fakeNative.health.enable({ browsers });
  const view = render(<OnboardingScreen userId={userId} onFinished={onFinished} />);
  await act(() => app().checkProtectionHealth());
  await settle();
  return view;
}

beforeEach(() => {
  sessionStorage.clear();
  useAppStore.setState(pristine, true);
  onFinished.mockReset();
  vi.mocked(track).mockClear();
  vi.spyOn(console, "info").mockImplementation(() => {});
});

describe("onboarding", () => {
  it("ends at once, silently, when every browser is ready at the first check", async () => {
    fakeNative.health.enable({ browsers: [ready("chrome.exe", "Chrome")] });
    render(<OnboardingScreen userId="u1" onFinished={onFinished} />);
    expect(screen.getByRole("progressbar", { name: "Wird geladen" })).toBeInTheDocument();
    expect(screen.queryByRole("img", { name: /^Schritt/ })).toBeNull();
    await act(() => app().checkProtectionHealth());
    expect(onFinished).toHaveBeenCalledTimes(1);
    expect(isOnboardingDone("u1")).toBe(true);
    expect(isOnboardingDone("u2")).toBe(false);
    expect(track).not.toHaveBeenCalled();
    expect(app().extSetupDismissed).toBe(false);
  });

  it("leads through the browsers; the last one ready brings the window forward and 'done' 1.2 s later", async () => {
    await showOnboarding([ready("msedge.exe", "Microsoft Edge"), missing("chrome.exe", "Chrome")]);
    expect(screen.getByRole("img", { name: "Schritt 1 von 3" })).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Lass uns Vantoro einrichten." })).toBeInTheDocument();
    fireEvent.click(button("Einrichten"));
    expect(track).toHaveBeenCalledWith("extension_setup_started", { source: "onboarding" });
    expect(screen.getByRole("img", { name: "Schritt 2 von 3" })).toBeInTheDocument();
    expect(screen.getByText(/^Damit Vantoro auch im Browser ablenkende Webseiten blockiert/)).toBeInTheDocument();
    expect(
      screen.getByText("Das Häkchen erscheint automatisch, sobald die Erweiterung installiert ist."),
    ).toBeVisible();

    fireEvent.click(button("Installieren"));
    await settle();
    expect(fakeNative.callsOf("open_url_in_browser")).toEqual([
      { exe: "chrome.exe", url: webAddresses.chromeExtension },
    ]);
    await advance(2_500); // the next re-check sees the extension
    expect(screen.getByText("Alle Browser sind geschützt.")).toBeInTheDocument();
    expect(fakeNative.windowCalls).toEqual(["unminimize", "show", "setFocus"]);
    await advance(1_199);
    expect(screen.queryByRole("heading", { name: "Alles bereit." })).toBeNull();
    await advance(1);
    expect(screen.getByRole("heading", { name: "Alles bereit." })).toBeInTheDocument();
    expect(screen.getByRole("img", { name: "Schritt 3 von 3" })).toBeInTheDocument();
    expect(screen.getAllByRole("listitem").map((chip) => chip.textContent)).toEqual(["Microsoft Edge", "Chrome"]);

    fireEvent.click(button("Los geht's"));
    expect(onFinished).toHaveBeenCalledTimes(1);
    expect(vi.mocked(track).mock.calls.at(-1)).toEqual(["extension_setup_completed", { source: "onboarding" }]);
    expect(app().extSetupDismissed).toBe(true);
    expect(isOnboardingDone("u1")).toBe(true);
  });

  it("only the first missing browser's button is the primary one", async () => {
    await showOnboarding([missing("chrome.exe", "Chrome"), missing("firefox.exe", "Firefox")]);
    fireEvent.click(button("Einrichten"));
    const [first, second] = screen.getAllByRole("button", { name: "Installieren" });
    expect(first.className).toContain("bg-indigo-600");
    expect(second.className).not.toContain("bg-indigo-600");
  });

  it("skipping with Chrome and Firefox missing names both with 'sind', and ends as skipped", async () => {
    await showOnboarding([missing("chrome.exe", "Chrome"), missing("firefox.exe", "Firefox")]);
    fireEvent.click(button("Einrichten"));
    fireEvent.click(button("Später einrichten"));
    expect(screen.getByRole("alert")).toHaveTextContent("Chrome und Firefox sind dann während Sessions gesperrt.");
    expect(screen.queryByRole("button", { name: "Später einrichten" })).toBeNull();
    fireEvent.click(button("Jetzt einrichten"));
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(button("Später einrichten"));
    fireEvent.click(button("Trotzdem überspringen"));
    expect(onFinished).toHaveBeenCalledTimes(1);
    expect(vi.mocked(track).mock.calls.at(-1)).toEqual(["extension_setup_skipped", { source: "onboarding" }]);
    expect(app().extSetupDismissed).toBe(true);
    expect(isOnboardingDone("u1")).toBe(true);
  });

  it("one missing browser reads 'ist'; Hilfe opens the support page", async () => {
    await showOnboarding([missing("chrome.exe", "Chrome"), ready("firefox.exe", "Firefox")]);
    fireEvent.click(button("Einrichten"));
    fireEvent.click(button("Später einrichten"));
    expect(screen.getByRole("alert")).toHaveTextContent("Chrome ist dann während Sessions gesperrt.");
    fireEvent.click(button("Hilfe"));
    expect(fakeNative.openedUrls).toEqual([webAddresses.support]);
  });

  it.each([
    ["no supported browser", () => fakeNative.health.enable({ browsers: [] })],
    ["a failed first check", () => fakeNative.setRejection("get_protection_health", "Pipe geschlossen")],
  ])("%s: 'Weiter' leads to 'done' without chips, which ends completed", async (_, arrange) => {
    arrange();
    render(<OnboardingScreen userId="u1" onFinished={onFinished} />);
    await act(() => app().checkProtectionHealth());
    fireEvent.click(button("Einrichten"));
    expect(screen.getByText(/^Kein unterstützter Browser gefunden. Installierst du später/)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Später einrichten" })).toBeNull();
    fireEvent.click(button("Weiter"));
    expect(screen.getByRole("heading", { name: "Alles bereit." })).toBeInTheDocument();
    expect(screen.queryAllByRole("listitem")).toEqual([]);
    fireEvent.click(button("Los geht's"));
    expect(vi.mocked(track).mock.calls.at(-1)).toEqual(["extension_setup_completed", { source: "onboarding" }]);
  });

  it("ends only once, and keeps going when the marker cannot be written", async () => {
    const write = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key, value) {
      if (this === localStorage) throw new Error("QuotaExceededError");
      write.call(this, key, value);
    });
    await showOnboarding([]);
    fireEvent.click(button("Einrichten"));
    fireEvent.click(button("Weiter"));
    fireEvent.click(button("Los geht's"));
    fireEvent.click(button("Los geht's"));
    expect(onFinished).toHaveBeenCalledTimes(1);
    expect(isOnboardingDone("u1")).toBe(false);
  });
});
