import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { track } from "../../analytics/analytics";
import type { BrowserStatus } from "../../domain/service";
import { fakeNative } from "../../native/fakeBinding";
import { useAppStore } from "../../stores/appStore";
import { LockScreen, type LockScreenProps } from "./LockScreen";
import { PRIVACY_SEEN_PREFIX } from "./privacyCounter";
import { formatTimeLeft } from "./timeFormat";
import { PASTE_REFUSED_TEXT, TypingChallenge } from "./TypingChallenge";
import { UNLOCK_SENTENCE } from "./unlockSentence";
import { FIXED_NOW } from "../../test/setup";

vi.mock("../../analytics/analytics", () => ({ track: vi.fn() }));

const pristine = useAppStore.getState();
const NOW = FIXED_NOW.getTime();
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

const PROPS: LockScreenProps = {
  totalSeconds: 1500,
  lockType: "timer",
  profileName: "Mathe",
  appMode: "blocklist",
  apps: ["steam.exe"],
  webMode: "blocklist",
  websites: ["youtube.com"],
  classSession: null,
  onEndSession: () => {},
};

function browser(name: string, extra: Partial<BrowserStatus> = {}): BrowserStatus {
  return {
    exe: `${name.toLowerCase()}.exe`,
    name,
    status: "not_setup",
    missingProfiles: [],
    profileCount: 1,
    gated: true,
    releasedUntil: null,
    ...extra,
  };
}

beforeEach(() => {
  useAppStore.setState(pristine, true);
  vi.mocked(track).mockClear();
});

describe("time and way out", () => {
  it.each([
    [3725, "1:02:05"],
    [65, "01:05"],
    [0, "00:00"],
  ])("%i s read %s", (seconds, text) => expect(formatTimeLeft(seconds)).toBe(text));

  it.each([
    ["timer", "Standard Timer", "Session beenden"],
    ["text", "Tipp-Challenge", "Entsperren (Tipp-Challenge)"],
  ] as const)("%s: badge %s and the end button %s", (lockType, badge, label) => {
    const end = vi.fn();
    render(<LockScreen {...PROPS} lockType={lockType} onEndSession={end} />);
    expect(screen.getByText(badge)).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: label }));
    expect(end).toHaveBeenCalledOnce();
  });

  it("frozen has no way out", () => {
    const end = vi.fn();
    render(<LockScreen {...PROPS} lockType="frozen" onEndSession={end} />);
    expect(screen.getByText("No Exit")).toBeInTheDocument();
    const button = screen.getByRole("button", { name: "Gesperrt bis Timer abläuft" });
    expect(button).toBeDisabled();
    fireEvent.click(button);
    expect(end).not.toHaveBeenCalled();
    expect(screen.queryByRole("button", { name: /Session beenden|Entsperren/ })).toBeNull();
  });

  it("the rules summary opens the overview; without a profile it reads the defaults", () => {
    const { unmount } = render(<LockScreen {...PROPS} />);
    fireEvent.click(screen.getByRole("button", { name: /1 App und 1 Webseite blockiert · anzeigen/ }));
    expect(screen.getByRole("dialog", { name: "Was gilt in dieser Session?" })).toHaveTextContent("Profil «Mathe»");
    unmount();
    render(<LockScreen {...PROPS} profileName={null} appMode="allowlist" apps={[]} websites={[]} />);
    expect(
      screen.getByRole("button", { name: /Keine Apps erlaubt · Keine Webseiten blockiert · anzeigen/ }),
    ).toBeInTheDocument();
  });

  it("a class session: the teacher's badge, and a blank teacher name reads deiner Lehrperson", () => {
    const session = { sessionId: "s1", className: "3a", teacherName: "  " };
    render(<LockScreen {...PROPS} classSession={session} />);
    expect(screen.getByText("Von deiner Lehrperson gestartet")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Session beenden" })).toBeInTheDocument();
  });
});

describe("notices", () => {
  it("two app-blocked 2 s apart: the second name until 3.5 s after it; listeners go with the screen", async () => {
    const { unmount } = render(<LockScreen {...PROPS} />);
    await settle();
    act(() => fakeNative.emit("app-blocked", "steam.exe"));
    expect(screen.getByRole("status")).toHaveTextContent("App blockiertSteam ist in dieser Session blockiert.");
    act(() => vi.advanceTimersByTime(2000));
    act(() => fakeNative.emit("app-blocked", "discord.exe"));
    act(() => vi.advanceTimersByTime(3499));
    expect(screen.getByRole("status")).toHaveTextContent("Discord ist in dieser Session blockiert.");
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole("status")).toBeNull();

    act(() => fakeNative.emit("app-blocked", "steam.exe"));
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    expect(fakeNative.listenerCount("app-blocked")).toBe(0);
    expect(fakeNative.listenerCount("ext-gate-changed")).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("an allowlist says nicht erlaubt", async () => {
    render(<LockScreen {...PROPS} appMode="allowlist" />);
    await settle();
    act(() => fakeNative.emit("app-blocked", "steam.exe"));
    expect(screen.getByRole("status")).toHaveTextContent("Steam ist in dieser Session nicht erlaubt.");
  });

  it.each([
    [[browser("Brave")], "Brave ist gesperrt"],
    [[browser("Chrome"), browser("Firefox")], "Chrome und Firefox sind gesperrt"],
    [[browser("Chrome"), browser("Brave"), browser("Firefox")], "Chrome, Brave und Firefox sind gesperrt"],
    [
      [
        browser("Chrome", { gated: false, releasedUntil: NOW + 60_000 }),
        browser("Edge", { gated: false, releasedUntil: NOW - 1 }),
        browser("Brave", { status: "protected", gated: true }),
      ],
      "Chrome ist gesperrt",
    ],
  ])("gated browsers %#: %s", (browsers, text) => {
    useAppStore.setState({ protectionHealth: { ...pristine.protectionHealth, browsers } });
    render(<LockScreen {...PROPS} />);
    expect(screen.getByText(text)).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Einrichten" }));
    expect(useAppStore.getState().extSetupOpen).toBe(true);
  });

  it("a release that runs out drops from the notice on time, with no tick", () => {
    const released = browser("Chrome", { gated: false, releasedUntil: NOW + 60_000 });
    useAppStore.setState({ protectionHealth: { ...pristine.protectionHealth, browsers: [released] } });
    render(<LockScreen {...PROPS} />);
    expect(screen.getByText("Chrome ist gesperrt")).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(59_999));
    expect(screen.getByText("Chrome ist gesperrt")).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(2));
    expect(screen.queryByText("Chrome ist gesperrt")).toBeNull();
  });

  it("ext-gate-changed re-checks the protection and the notice follows", async () => {
    fakeNative.health.enable({
      browsers: [{ exe: "chrome.exe", name: "Chrome", profiles: [{ dir: "Default", name: "P" }] }],
    });
    useAppStore.setState({ republishPresence: async () => {} });
    vi.spyOn(console, "info").mockImplementation(() => {});
    render(<LockScreen {...PROPS} />);
    await settle();
    expect(screen.queryByText(/gesperrt$/)).toBeNull();
    fakeNative.health.setBrowser("chrome.exe", { gated: true });
    act(() => fakeNative.emit("ext-gate-changed"));
    await settle();
    expect(screen.getByText("Chrome ist gesperrt")).toBeInTheDocument();
  });
});

describe("privacy note", () => {
  const lockFor = (sessionId: string) =>
    render(<LockScreen {...PROPS} classSession={{ sessionId, className: "3a", teacherName: "Frau Keller" }} />);

  it("open in a class's first three sessions, also when shown again, closed from the fourth", () => {
    for (const id of ["s1", "s1", "s2", "s3", "s3"]) {
      const { unmount } = lockFor(id);
      expect(screen.getByRole("region", { name: "Deine Privatsphäre" })).toBeInTheDocument();
      unmount();
    }
    const { unmount } = lockFor("s4");
    expect(screen.queryByRole("region", { name: "Deine Privatsphäre" })).toBeNull();
    expect(screen.getByText("Frau Keller sieht nicht, was du machst.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Was heisst das?" }));
    expect(screen.getByRole("region", { name: "Deine Privatsphäre" })).toHaveTextContent("Welche Seiten du öffnest");
    fireEvent.click(screen.getByRole("button", { name: "Schliessen" }));
    expect(screen.queryByRole("region", { name: "Deine Privatsphäre" })).toBeNull();
    unmount();
    expect(localStorage.getItem(`${PRIVACY_SEEN_PREFIX}:3a`)).toBe("4");
  });

  it("a self-started session has no note", () => {
    render(<LockScreen {...PROPS} />);
    expect(screen.queryByText(/sieht nicht, was du machst/)).toBeNull();
  });
});

describe("typing challenge", () => {
  function open() {
    const success = vi.fn();
    const cancel = vi.fn();
    render(<TypingChallenge onSuccess={success} onCancel={cancel} />);
    return { success, cancel, area: screen.getByPlaceholderText("Tippe den Text hier ein...") };
  }
  const unlock = () => screen.getByRole("button", { name: "Session entsperren" });

  it("the sentence has 184 characters", () => expect(UNLOCK_SENTENCE).toHaveLength(184));

  it.each([
    ["a wrong letter", UNLOCK_SENTENCE.replace("Quabb", "Quabp"), 184],
    ["no full stop", UNLOCK_SENTENCE.slice(0, -1), 183],
    ["a trailing space", `${UNLOCK_SENTENCE} `, 185],
    ["a line break", `${UNLOCK_SENTENCE}\n`, 185],
  ])("%s keeps it locked", (_, text, count) => {
    open();
    fireEvent.change(screen.getByPlaceholderText("Tippe den Text hier ein..."), { target: { value: text } });
    expect(screen.getByTestId("typed-count")).toHaveTextContent(`${count} / 184 Zeichen`);
    expect(unlock()).toBeDisabled();
  });

  it("the exact sentence unlocks; shown and passed are tracked", () => {
    const { success, area } = open();
    expect(track).toHaveBeenCalledWith("typing_challenge_shown");
    fireEvent.change(area, { target: { value: UNLOCK_SENTENCE } });
    expect(screen.getByTestId("typed-count")).toHaveClass("text-emerald-600");
    fireEvent.click(unlock());
    expect(track).toHaveBeenLastCalledWith("typing_challenge_passed");
    expect(success).toHaveBeenCalledOnce();
  });

  it("a paste inserts nothing and says why; Aufgeben gives up", () => {
    const { cancel, area } = open();
    const paste = new Event("paste", { bubbles: true, cancelable: true });
    act(() => {
      area.dispatchEvent(paste);
    });
    expect(paste.defaultPrevented).toBe(true);
    expect(area).toHaveValue("");
    expect(screen.getByRole("alertdialog")).toHaveTextContent(PASTE_REFUSED_TEXT);
    fireEvent.click(screen.getByRole("button", { name: "OK" }));
    fireEvent.click(screen.getByRole("button", { name: "Aufgeben" }));
    expect(cancel).toHaveBeenCalledOnce();
  });
});
