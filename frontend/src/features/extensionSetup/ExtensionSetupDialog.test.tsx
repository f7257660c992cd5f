import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { track } from "../../analytics/analytics";
import { webAddresses } from "../../config";
import { fakeNative } from "../../native/fakeBinding";
import type { FakeBrowser } from "../../native/fakeHealth";
import { useAppStore } from "../../stores/appStore";
import { ExtensionSetupDialog } from "./ExtensionSetupDialog";
import { EDGE_HINT, SETUP_HELP_URL } from "./storePages";

vi.mock("../../analytics/analytics", () => ({ track: vi.fn() }));
vi.mock("../protection/deviceSetupReport", () => ({ reportDeviceSetup: vi.fn(async () => {}) }));

const pristine = useAppStore.getState();
const app = () => useAppStore.getState();
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

const profile = (dir: string, name: string, extension = false) => ({ dir, name, extension });
const CHROME: FakeBrowser = { exe: "chrome.exe", name: "Chrome", profiles: [profile("Default", "Person 1")] };

/** Opens the dialog on a device with these browsers; extensions arrive a minute after their page opened. */
async function openDialog(browsers: FakeBrowser[], automatic = false) {
  fakeNative.health.enable({ browsers, installDelayMs: 60_000 });
  render(<ExtensionSetupDialog />);
  act(() => app().openExtSetup(automatic));
  await settle();
  return screen.getByRole("dialog");
}

const row = (name: string) => screen.getByRole("listitem", { name });
const statusLine = (name: string) => row(name).querySelectorAll("p")[1]?.textContent;

beforeEach(() => {
  sessionStorage.clear();
  useAppStore.setState(pristine, true);
  vi.mocked(track).mockClear();
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

describe("the setup rows", () => {
  it.each([
    {
      case: "a one-profile Chrome opens without a profile",
      browser: CHROME,
      before: "Erweiterung fehlt",
      hint: null,
      opened: { exe: "chrome.exe", url: webAddresses.chromeExtension },
      after: "Im Browser auf «Hinzufügen» klicken",
    },
    {
      case: "Chrome with 2 of 3 profiles missing opens in the first missing one",
      browser: {
        ...CHROME,
        profiles: [profile("Default", "Privat", true), profile("Profile 1", "Schule"), profile("Profile 2", "Sport")],
      },
      before: "Fehlt in 2 von 3 Profilen",
      hint: null,
      opened: { exe: "chrome.exe", url: webAddresses.chromeExtension, profile: "Profile 1" },
      after: "Fehlt in 2 von 3 Profilen",
    },
    {
      case: "Firefox with one of two profiles missing gets the profile hint and no profile",
      browser: {
        exe: "firefox.exe",
        name: "Firefox",
        profiles: [profile("abc.default", "Privat", true), profile("xyz.schule", "Schule")],
      },
      before: "Fehlt im Profil «Schule»",
      hint: "Öffne Firefox mit dem Profil «Schule» (about:profiles) und installiere die Erweiterung dort.",
      opened: { exe: "firefox.exe", url: webAddresses.firefoxExtension },
      after: "Fehlt im Profil «Schule»",
    },
    {
      case: "a gated Edge is released first and counts down from 1:30",
      browser: { exe: "msedge.exe", name: "Microsoft Edge", profiles: [profile("Default", "Person 1")], gated: true },
      before: "Erweiterung fehlt – in dieser Session gesperrt",
      hint: EDGE_HINT,
      opened: { exe: "msedge.exe", url: webAddresses.chromeExtension },
      after: "Frei für 1:30 – installiere jetzt die Erweiterung",
    },
  ])("$case", async ({ browser, before, hint, opened, after }) => {
    await openDialog([browser]);
    expect(statusLine(browser.name)).toBe(before);
    const hintText = row(browser.name).querySelectorAll("p")[2]?.textContent ?? null;
    expect(hintText).toBe(hint);

    fireEvent.click(within(row(browser.name)).getByRole("button", { name: "Installieren" }));
    await settle();
    expect(fakeNative.callsOf("open_url_in_browser")).toEqual([opened]);
    expect(fakeNative.callsOf("release_browser_for_setup")).toEqual(browser.gated ? [{ exe: browser.exe }] : []);
    expect(statusLine(browser.name)).toBe(after);
    expect(within(row(browser.name)).getByRole("button", { name: "Erneut öffnen" })).toBeInTheDocument();
    if (browser.gated) {
      await advance(1_000);
      expect(statusLine(browser.name)).toBe("Frei für 1:29 – installiere jetzt die Erweiterung");
    }
  });

  it("a browser that cannot be opened gets its page in the default browser", async () => {
    await openDialog([{ exe: "brave.exe", name: "Brave", profiles: [profile("Default", "Person 1")] }]);
    fakeNative.setRejection("open_url_in_browser", "Browser-Pfad für brave.exe nicht gefunden");
    fireEvent.click(screen.getByRole("button", { name: "Installieren" }));
    await settle();
    expect(fakeNative.openedUrls).toEqual([webAddresses.chromeExtension]);
    expect(fakeNative.callsOf("release_browser_for_setup")).toEqual([]);
  });

  it("a refused release still opens the page", async () => {
    await openDialog([{ ...CHROME, gated: true }]);
    fakeNative.setRejection("release_browser_for_setup", "chrome.exe ist nicht gesperrt");
    fireEvent.click(screen.getByRole("button", { name: "Installieren" }));
    await settle();
    expect(fakeNative.callsOf("open_url_in_browser")).toEqual([
      { exe: "chrome.exe", url: webAddresses.chromeExtension },
    ]);
  });
});

describe("the setup dialog", () => {
  it("opened by itself, closes 1.6 s after the last browser became ready, as completed", async () => {
    const dialog = await openDialog([CHROME], true);
    expect(within(dialog).getByRole("heading")).toHaveTextContent("Browser-Schutz einrichten");
    expect(within(dialog).getByText("0 / 1 bereit")).toBeInTheDocument();
    expect(within(dialog).getByText(/^Sobald du die Erweiterung hinzufügst/)).toBeInTheDocument();
    expect(track).toHaveBeenCalledWith("extension_setup_started");

    fakeNative.health.installExtension("chrome.exe");
    await advance(2_500);
    expect(within(dialog).getByRole("heading")).toHaveTextContent("Browser-Schutz ist aktiv 🎉");
    expect(within(dialog).getByText("1 / 1 bereit")).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "Fertig" })).toBeInTheDocument();
    await advance(1_599);
    expect(app().extSetupOpen).toBe(true);
    await advance(1);
    expect(app()).toMatchObject({ extSetupOpen: false, extSetupDismissed: true });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(vi.mocked(track).mock.calls).toEqual([["extension_setup_started"], ["extension_setup_completed"]]);
  });

  it("opened by hand, stays open until 'Fertig'", async () => {
    await openDialog([CHROME]);
    fakeNative.health.installExtension("chrome.exe");
    await advance(2_500 + 5_000);
    expect(app().extSetupOpen).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Fertig" }));
    expect(app().extSetupOpen).toBe(false);
    expect(track).toHaveBeenLastCalledWith("extension_setup_completed");
  });

  it.each([
    ["Später", (d: HTMLElement) => fireEvent.click(within(d).getByRole("button", { name: "Später" }))],
    ["Schliessen", (d: HTMLElement) => fireEvent.click(within(d).getByRole("button", { name: "Schliessen" }))],
    ["Escape", () => fireEvent.keyDown(document, { key: "Escape" })],
  ])("closing with %s while a browser is missing counts as skipped and dismisses the dialog", async (_, close) => {
    close(await openDialog([CHROME], true));
    expect(app()).toMatchObject({ extSetupOpen: false, extSetupDismissed: true });
    expect(track).toHaveBeenLastCalledWith("extension_setup_skipped");
    const checks = fakeNative.callsOf("get_protection_health").length;
    await advance(10_000);
    expect(fakeNative.callsOf("get_protection_health")).toHaveLength(checks);
  });

  it("checks again at once and every 2.5 s while open; Hilfe opens the help page", async () => {
    const dialog = await openDialog([CHROME]);
    expect(fakeNative.callsOf("get_protection_health")).toHaveLength(1);
    await advance(5_000);
    expect(fakeNative.callsOf("get_protection_health")).toHaveLength(3);
    fireEvent.click(within(dialog).getByRole("button", { name: "Hilfe" }));
    expect(fakeNative.openedUrls).toEqual([SETUP_HELP_URL]);
    expect(SETUP_HELP_URL).toBe(`${webAddresses.website}/support#erweiterung-installieren`);
  });

  it("without a browser names Chrome and Edge in bold and shows no count", async () => {
    const dialog = await openDialog([]);
    expect(dialog).toHaveTextContent(
      "Kein unterstützter Browser gefunden. Öffne Chrome oder Edge, dann erscheint er hier automatisch.",
    );
    expect([...dialog.querySelectorAll("strong")].map((s) => s.textContent)).toEqual(["Chrome", "Edge"]);
    expect(within(dialog).queryByText(/bereit$/)).toBeNull();
    fireEvent.click(within(dialog).getByRole("button", { name: "Später" }));
    expect(track).toHaveBeenLastCalledWith("extension_setup_skipped");
  });

  it("closing when it is not open sends nothing but still dismisses", () => {
    app().closeExtSetup();
    expect(track).not.toHaveBeenCalled();
    expect(app().extSetupDismissed).toBe(true);
  });
});
