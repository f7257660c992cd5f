import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeNative } from "../native/fakeBinding";
import { classSession } from "../test/classSessions";
import { useAppStore } from "../stores/appStore";
import { useAuthStore } from "../stores/authStore";
import { RootScreen } from "./RootScreen";
import { focusProfile } from "../test/profiles";

vi.mock("../backend/auth", () => ({
  onAuthStateChange: vi.fn(() => () => {}),
  storedSession: vi.fn(async () => ({ data: null, error: null })),
  signOutLocally: vi.fn(async () => ({ data: null, error: null })),
  exchangeCode: vi.fn(),
}));

const USER = {
  id: "u1",
  email: "lena@schule.example.ch",
  created_at: "2026-01-01T00:00:00Z",
  app_metadata: { provider: "email" },
  user_metadata: { first_name: "Lena", last_name: "Meier" },
};
const HEALTHY = {
  service: true,
  bridge: true,
  extension: "active",
  browsers: [],
  overall: "healthy" as const,
  lastChecked: 1,
};
/** Chrome, its one profile still without the extension. */
const CHROME_NOT_SET_UP = {
  exe: "chrome.exe",
  name: "Chrome",
  status: "not_setup",
  missingProfiles: [],
  profileCount: 1,
  gated: false,
  releasedUntil: null,
};

function session(user: Partial<typeof USER> & { app_metadata?: Record<string, unknown> } = {}) {
  return { access_token: "t", user: { ...USER, ...user } } as never;
}

let online = true;
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

/** A signed-in student past onboarding, with the store's network-facing actions recorded. */
function signedIn(extra: Record<string, unknown> = {}) {
  localStorage.setItem("vantoro-windows-onboarding-done:u1", "1");
  useAuthStore.setState({ user: USER, session: session(), initialized: true, ...extra });
}

const app = () => useAppStore.getState();

const INVITE = classSession();

// Every test starts from the store as the page creates it, actions included.
const pristine = useAppStore.getState();

beforeEach(() => {
  online = true;
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => {
      if (!online) throw new TypeError("Failed to fetch");
      return new Response("{}", { status: 200 });
    }),
  );
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  useAppStore.setState(pristine, true);
  useAppStore.setState({
    checkProtectionHealth: vi.fn(async () => HEALTHY),
    healProtection: vi.fn(async () => HEALTHY),
    refreshScheduleData: vi.fn(async () => {}),
    syncLessonFromService: vi.fn(async () => {}),
    syncSessionFromService: vi.fn(async () => {}),
    checkActiveSession: vi.fn(async () => {}),
    refreshUpcomingClassSessions: vi.fn(async () => {}),
    loadDetectedApps: vi.fn(async () => {}),
    subscribeToSessions: vi.fn(),
    tickTimer: vi.fn(),
    leaveSession: vi.fn(async () => {}),
    unlockSession: vi.fn(async () => {}),
    snapshot: { generated_at: "2026-12-14T08:00:00Z" } as never,
  });
  useAuthStore.setState({
    session: null,
    user: null,
    initialized: false,
    needsProfileName: false,
    initializeAuth: vi.fn(),
    refreshNameGate: vi.fn(async () => {}),
  });
});

describe("gates", () => {
  it("shows the start spinner on the backdrop while no account is known, and on the plain background with one", async () => {
    const first = render(<RootScreen />);
    expect(screen.getByTestId("brand-backdrop")).toContainElement(screen.getByTestId("start-spinner"));
    first.unmount();
    localStorage.setItem("vantoro-known-account:127.0.0.1", JSON.stringify(USER));
    render(<RootScreen />);
    expect(screen.getByTestId("start-spinner")).toBeInTheDocument();
    expect(screen.queryByTestId("brand-backdrop")).toBeNull();
  });

  it("without a user shows the sign-in screen", () => {
    useAuthStore.setState({ initialized: true });
    render(<RootScreen />);
    expect(screen.getByRole("button", { name: "Loslegen" })).toBeInTheDocument();
  });

  it("asks for the name before anything else", () => {
    signedIn({ needsProfileName: true });
    render(<RootScreen />);
    expect(screen.getByText("Wie heisst du?")).toBeInTheDocument();
  });

  it.each([
    ["google", "lena.meier@gmail.com", true],
    ["azure", "lena@hotmail.com", true],
    ["google", "lena@schule.example.ch", false],
    ["email", "lena@gmail.com", false],
  ])("a %s sign-in with %s gets the private-account screen: %s", (provider, email, shown) => {
    signedIn({ session: session({ email, app_metadata: { provider } }) });
    render(<RootScreen />);
    expect(screen.queryByText("Privates Konto erkannt") !== null).toBe(shown);
  });

  it("continuing past the private-account screen sticks for the account on this device", () => {
    signedIn({ session: session({ email: "lena@gmail.com", app_metadata: { provider: "google" } }) });
    const first = render(<RootScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Trotzdem mit diesem Konto fortfahren" }));
    expect(screen.getByRole("navigation", { name: "Hauptnavigation" })).toBeInTheDocument();
    expect(localStorage.getItem("vantoro-school-nudge-seen:u1")).toBe("1");
    first.unmount();
    render(<RootScreen />);
    expect(screen.queryByText("Privates Konto erkannt")).toBeNull();
  });

  it("an offline start with a cached account never gets the private-account screen", () => {
    signedIn({ session: null, user: { ...USER, email: "lena@gmail.com", app_metadata: { provider: "google" } } });
    render(<RootScreen />);
    expect(screen.queryByText("Privates Konto erkannt")).toBeNull();
  });

  it("a locked session shows the lock screen with the invitation above it", () => {
    signedIn();
    useAppStore.setState({ isLocked: true, timeLeft: 125, pendingInvite: INVITE });
    render(<RootScreen />);
    expect(screen.getByTestId("lock-screen")).toBeInTheDocument();
    expect(screen.getByText("02:05")).toBeInTheDocument();
    expect(screen.getByTestId("invitation-overlay")).toHaveAttribute("data-mode", "invitation");
  });

  it("the lock screen's end button unlocks, opens the typing challenge or the leave confirmation", () => {
    signedIn();
    useAppStore.setState({ isLocked: true, lockType: "timer" });
    const view = render(<RootScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Session beenden" }));
    expect(app().unlockSession).toHaveBeenCalledTimes(1);

    act(() => useAppStore.setState({ lockType: "text" }));
    fireEvent.click(screen.getByRole("button", { name: "Entsperren (Tipp-Challenge)" }));
    expect(screen.getByRole("dialog", { name: "Session gesperrt" })).toBeInTheDocument();
    view.unmount();

    useAppStore.setState({
      classState: "active",
      lockType: "timer",
      classSession: { sessionId: "s1" } as never,
      sessionActionError: "alt",
    });
    render(<RootScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Session beenden" }));
    expect(app().sessionActionError).toBeNull();
    expect(screen.getByRole("alertdialog", { name: "Session wirklich verlassen?" })).toBeInTheDocument();
  });

  it("onboarding comes before the main view until it is finished", () => {
    useAppStore.setState({ protectionHealth: HEALTHY });
    useAuthStore.setState({ user: USER, session: session(), initialized: true });
    render(<RootScreen />);
    for (const step of ["Einrichten", "Weiter", "Los geht's"])
      fireEvent.click(screen.getByRole("button", { name: step }));
    expect(screen.getByRole("navigation", { name: "Hauptnavigation" })).toBeInTheDocument();
  });

  it("the onboarding is remembered per student: another student on the device gets it", () => {
    useAppStore.setState({ protectionHealth: HEALTHY });
    signedIn();
    render(<RootScreen />);
    expect(screen.getByRole("navigation", { name: "Hauptnavigation" })).toBeInTheDocument();
    act(() => useAuthStore.setState({ user: { ...USER, id: "u2" }, session: session({ id: "u2" }) }));
    expect(screen.getByRole("heading", { name: "Lass uns Vantoro einrichten." })).toBeInTheDocument();
  });

  it("a lock interrupts the onboarding, which starts again afterwards, or ends once every browser is ready", () => {
    useAppStore.setState({ protectionHealth: { ...HEALTHY, overall: "attention", browsers: [CHROME_NOT_SET_UP] } });
    useAuthStore.setState({ user: USER, session: session(), initialized: true });
    render(<RootScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Einrichten" }));
    expect(screen.getByRole("img", { name: "Schritt 2 von 3" })).toBeInTheDocument();

    act(() => useAppStore.setState({ isLocked: true, lockType: "timer" }));
    expect(screen.queryByRole("img", { name: /^Schritt/ })).toBeNull();
    act(() => useAppStore.setState({ isLocked: false }));
    expect(screen.getByRole("img", { name: "Schritt 1 von 3" })).toBeInTheDocument();

    act(() => useAppStore.setState({ isLocked: true }));
    act(() =>
      useAppStore.setState({
        isLocked: false,
        protectionHealth: { ...HEALTHY, browsers: [{ ...CHROME_NOT_SET_UP, status: "protected" }] },
      }),
    );
    expect(screen.getByRole("navigation", { name: "Hauptnavigation" })).toBeInTheDocument();
    expect(localStorage.getItem("vantoro-windows-onboarding-done:u1")).toBe("1");
    expect(app().extSetupDismissed).toBe(false);
  });
});

describe("main view", () => {
  it.each([
    [{ snapshotLoading: true }, true, "Daten werden geladen …"],
    [{ snapshotError: true }, true, "Daten konnten nicht geladen werden."],
    [{}, true, "Daten werden geladen …"],
    [{ snapshotError: true }, false, "Offline noch nicht verfügbar."],
  ])("without a plan shows one status line (%o, online %s)", async (state, isOnline, text) => {
    online = isOnline;
    signedIn();
    useAppStore.setState({ snapshot: null, ...state });
    render(<RootScreen />);
    await settle();
    expect(screen.getByRole("status")).toHaveTextContent(text);
  });

  it("without a plan the settings tab still shows its content", () => {
    signedIn();
    useAppStore.setState({ snapshot: null, activeTab: "settings" });
    render(<RootScreen />);
    expect(screen.getByRole("heading", { name: "Einstellungen" })).toBeInTheDocument();
  });

  it("marks the current tab, switches tabs and shows the invitation dot", () => {
    signedIn();
    useAppStore.setState({ pendingInvite: { sessionId: "s" } as never });
    render(<RootScreen />);
    const tabs = screen
      .getAllByRole("button")
      .filter((b) => ["Dashboard", "Zeitplan", "Schulportal"].includes(b.textContent ?? ""));
    expect(tabs.map((t) => t.textContent)).toEqual(["Dashboard", "Zeitplan", "Schulportal"]);
    expect(screen.getByRole("button", { name: "Dashboard" })).toHaveAttribute("aria-current", "page");
    expect(screen.getByTestId("invite-dot")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Schulportal" }));
    expect(screen.getByRole("heading", { name: "Schulportal", level: 1 })).toBeInTheDocument();
  });

  it("a tab change with unsaved profile edits asks first", () => {
    signedIn();
    const profile = focusProfile({ name: "Mathe" });
    useAppStore.setState({ profiles: [profile], detectedApps: [{ exe: "zoom.exe", name: "Zoom" }] });
    render(<RootScreen />);
    act(() => app().openProfileEditor("p1"));
    fireEvent.change(screen.getByRole("textbox", { name: "Profilname" }), { target: { value: "Mathe neu" } });
    fireEvent.click(screen.getByRole("button", { name: "Zeitplan" }));
    expect(screen.getByText("Änderungen verwerfen?")).toBeInTheDocument();
    expect(screen.getByText("Deine Änderungen an diesem Profil sind noch nicht gespeichert.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Abbrechen" }));
    expect(app()).toMatchObject({ activeTab: "dashboard", profileEditor: { profileId: "p1", dirty: true } });

    fireEvent.click(screen.getByRole("button", { name: "Konto" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Einstellungen" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Verwerfen" }));
    expect(app()).toMatchObject({ activeTab: "settings", profileEditor: null });
  });

  it("closes an editor whose profile is gone without asking", () => {
    signedIn();
    useAppStore.setState({ profiles: [], profileEditor: { profileId: "gone", dirty: true } });
    render(<RootScreen />);
    expect(app().profileEditor).toBeNull();
  });

  it("the account menu shows initials and name and signs out", async () => {
    signedIn();
    const signOut = vi.fn(async () => {});
    useAuthStore.setState({ signOut });
    render(<RootScreen />);
    const button = screen.getByRole("button", { name: "Konto" });
    expect(button).toHaveTextContent("LM");
    fireEvent.click(button);
    expect(screen.getByText("Lena Meier")).toBeInTheDocument();
    expect(screen.getByText("lena@schule.example.ch")).toBeInTheDocument();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.click(button);
    fireEvent.click(screen.getByRole("menuitem", { name: "Abmelden" }));
    expect(signOut).toHaveBeenCalled();
    expect(screen.queryByRole("menu")).toBeNull();
  });
});

describe("listeners and timers", () => {
  it("logs the mount and the session reaction, then runs the session's steps in order", async () => {
    const order: string[] = [];
    for (const name of [
      "refreshScheduleData",
      "syncLessonFromService",
      "syncSessionFromService",
      "checkActiveSession",
      "refreshUpcomingClassSessions",
    ] as const) {
      useAppStore.setState({ [name]: vi.fn(async () => void order.push(name)) });
    }
    signedIn();
    render(<RootScreen />);
    await settle();
    expect(fakeNative.callsOf("write_ui_log").map((a) => a.message)).toEqual([
      "[App:mount] session=YES",
      "[App:sessionEffect] session=u1",
    ]);
    expect(useAuthStore.getState().refreshNameGate).toHaveBeenCalled();
    expect(app().subscribeToSessions).toHaveBeenCalledWith("u1");
    expect(order).toEqual([
      "refreshScheduleData",
      "syncLessonFromService",
      "syncSessionFromService",
      "checkActiveSession",
      "refreshUpcomingClassSessions",
    ]);
  });

  it("a fresh start logs null twice; a failing log leaves only a console warning", async () => {
    fakeNative.setRejection("write_ui_log", "Log open failed: x");
    useAuthStore.setState({ initialized: true });
    render(<RootScreen />);
    await settle();
    expect(fakeNative.callsOf("write_ui_log").map((a) => a.message)).toEqual([
      "[App:mount] session=null",
      "[App:sessionEffect] session=null",
    ]);
    expect(console.warn).toHaveBeenCalledWith("write_ui_log not available");
    expect(useAuthStore.getState().initializeAuth).toHaveBeenCalledTimes(1);
  });

  it("an offline start with a cached account mirrors the service's lesson and session", async () => {
    signedIn({ session: null });
    render(<RootScreen />);
    await settle();
    expect(app().loadDetectedApps).toHaveBeenCalled();
    expect(app().syncLessonFromService).toHaveBeenCalled();
    expect(app().syncSessionFromService).toHaveBeenCalled();
    expect(app().subscribeToSessions).not.toHaveBeenCalled();
  });

  it("an offline start with a cached account offers the planned lesson every 30 s, until a backend session", async () => {
    const offer = vi.fn(async () => {});
    useAppStore.setState({ _offerPlannedLesson: offer });
    online = false;
    signedIn({ session: null });
    render(<RootScreen />);
    await settle();
    const atStart = offer.mock.calls.length;
    expect(atStart).toBeGreaterThan(0);
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(offer).toHaveBeenCalledTimes(atStart + 1);

    act(() => useAuthStore.setState({ session: session() }));
    await act(() => vi.advanceTimersByTimeAsync(90_000));
    expect(offer).toHaveBeenCalledTimes(atStart + 1);
  });

  it("online, a start without a backend session offers nothing from the kept plan", async () => {
    const offer = vi.fn(async () => {});
    useAppStore.setState({ _offerPlannedLesson: offer });
    signedIn({ session: null });
    render(<RootScreen />);
    await settle();
    const atStart = offer.mock.calls.length;
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(offer).toHaveBeenCalledTimes(atStart);
  });

  it("polls the protection at once and every 7 s, also before sign-in, and heals a missing service", async () => {
    useAuthStore.setState({ initialized: true });
    const check = vi.fn(async () => ({ ...HEALTHY, service: false }));
    useAppStore.setState({ checkProtectionHealth: check });
    const view = render(<RootScreen />);
    await settle();
    expect(check).toHaveBeenCalledTimes(1);
    expect(app().healProtection).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(7_000));
    expect(check).toHaveBeenCalledTimes(2);

    let answer!: (h: unknown) => void;
    check.mockImplementation(() => new Promise((r) => (answer = r as never)));
    await act(() => vi.advanceTimersByTimeAsync(7_000));
    view.unmount();
    answer({ ...HEALTHY, bridge: false });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(app().healProtection).toHaveBeenCalledTimes(2); // none after the root went away
  });

  it("passes lesson changes to the store and skipped toasts only while a user is known", async () => {
    const apply = vi.fn();
    const skip = vi.fn(async () => {});
    useAppStore.setState({ applyServiceLesson: apply, setScheduleOccurrenceSkipped: skip });
    useAuthStore.setState({ initialized: true });
    render(<RootScreen />);
    await settle();
    fakeNative.emit("lesson-changed", null);
    expect(apply).toHaveBeenCalledWith(null);
    expect(fakeNative.listenerCount("upcoming-session-skipped")).toBe(0);
    act(() => useAuthStore.setState({ user: USER, session: session() }));
    await settle();
    fakeNative.emit("upcoming-session-skipped", "sched-1@2026-12-14T10:00:00Z");
    expect(skip).toHaveBeenCalledWith("sched-1@2026-12-14T10:00:00Z", true);
    act(() => useAuthStore.setState({ user: null, session: null }));
    await settle();
    expect(fakeNative.listenerCount("upcoming-session-skipped")).toBe(0);
  });

  it("the failsafe leaves a class session, or else unlocks", async () => {
    signedIn();
    render(<RootScreen />);
    await settle();
    fakeNative.emit("failsafe-triggered");
    expect(app().unlockSession).toHaveBeenCalledTimes(1);
    useAppStore.setState({ classState: "active" });
    fakeNative.emit("failsafe-triggered");
    expect(app().leaveSession).toHaveBeenCalledTimes(1);
  });

  it("ticks every second while locked, and refreshes the plan every 300 s while a user is known", async () => {
    signedIn();
    render(<RootScreen />);
    await settle();
    vi.mocked(app().refreshScheduleData).mockClear();
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect(app().tickTimer).not.toHaveBeenCalled();
    act(() => useAppStore.setState({ isLocked: true }));
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect(app().tickTimer).toHaveBeenCalledTimes(3);
    await act(() => vi.advanceTimersByTimeAsync(294_000));
    expect(app().refreshScheduleData).toHaveBeenCalledTimes(1);
  });

  it("defers updates at start and every 20 s while the window has the focus", async () => {
    const focus = vi.spyOn(document, "hasFocus").mockReturnValue(true);
    useAuthStore.setState({ initialized: true });
    render(<RootScreen />);
    expect(fakeNative.callsOf("defer_update")).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    expect(fakeNative.callsOf("defer_update")).toHaveLength(2);
    focus.mockReturnValue(false);
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    expect(fakeNative.callsOf("defer_update")).toHaveLength(2);
    act(() => useAppStore.setState({ pendingInvite: { sessionId: "s" } as never }));
    expect(fakeNative.callsOf("defer_update")).toHaveLength(3);
  });

  it("coming back online with a known user reads the plan and the class sessions again", async () => {
    online = false;
    signedIn();
    render(<RootScreen />);
    await settle();
    vi.mocked(app().refreshScheduleData).mockClear();
    vi.mocked(app().checkActiveSession).mockClear();
    online = true;
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(app().refreshScheduleData).toHaveBeenCalled();
    expect(app().checkActiveSession).toHaveBeenCalled();
  });

  it("refreshes what may have changed when the window gets the focus", async () => {
    signedIn();
    useAppStore.setState({ detectedApps: [] });
    render(<RootScreen />);
    await settle();
    vi.mocked(app().checkActiveSession).mockClear();
    vi.mocked(app().loadDetectedApps).mockClear();
    fireEvent.focus(window);
    expect(app().checkActiveSession).toHaveBeenCalledTimes(1);
    expect(app().loadDetectedApps).toHaveBeenCalledTimes(1);
  });
});

describe("automatic extension setup", () => {
  const needsSetup = { ...HEALTHY, browsers: [CHROME_NOT_SET_UP] };

  it.each([
    ["opens when a browser needs the extension", {}, true, true],
    ["not during a locked session", { isLocked: true }, true, false],
    ["not while an invitation is pending", { pendingInvite: { sessionId: "s" } }, true, false],
    ["not once dismissed", { extSetupDismissed: true }, true, false],
    ["not while the service is missing", { protectionHealth: { ...needsSetup, service: false } }, true, false],
    ["not while onboarding is due", {}, false, false],
  ])("%s", (_name, state, onboarded, opens) => {
    useAuthStore.setState({ user: USER, session: session(), initialized: true });
    if (onboarded) localStorage.setItem("vantoro-windows-onboarding-done:u1", "1");
    useAppStore.setState({ protectionHealth: needsSetup, ...(state as object) });
    render(<RootScreen />);
    expect(app().extSetupOpen).toBe(opens);
    if (opens) expect(app().extSetupAuto).toBe(true);
  });
});

describe("the accepted invitation", () => {
  const overlay = () => screen.queryByTestId("invitation-overlay");

  it("stays as the joining view until the lock screen is up, then fades out", async () => {
    signedIn();
    let join: () => void = () => {};
    useAppStore.setState({
      pendingInvite: INVITE,
      acceptInvite: vi.fn(async () => {
        useAppStore.setState({ pendingInvite: null, classState: "active" });
        await new Promise<void>((resolve) => (join = resolve));
      }),
    });
    render(<RootScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Fokus starten" }));
    expect(overlay()).toHaveAttribute("data-mode", "joining");
    expect(screen.getByText("Von Frau Keller gestartet")).toBeInTheDocument();
    expect(app().acceptInvite).toHaveBeenCalledWith("prompt");

    await act(async () => {
      useAppStore.setState({ isLocked: true, timeLeft: 900 });
      join();
    });
    expect(screen.getByTestId("lock-screen")).toBeInTheDocument();
    expect(overlay()).toHaveClass("opacity-0");
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(overlay()).toBeNull();
  });

  it("goes after 15 s without a lock, and at once when an invitation is pending again", async () => {
    signedIn();
    useAppStore.setState({
      pendingInvite: INVITE,
      acceptInvite: vi.fn(async () => useAppStore.setState({ pendingInvite: null })),
    });
    render(<RootScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Fokus starten" }));
    await act(() => vi.advanceTimersByTimeAsync(14_900));
    expect(overlay()).toHaveAttribute("data-mode", "joining");
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(overlay()).toBeNull();

    act(() => useAppStore.setState({ pendingInvite: INVITE }));
    fireEvent.click(screen.getByRole("button", { name: "Fokus starten" }));
    expect(overlay()).toHaveAttribute("data-mode", "joining");
    // A failed accept puts the invitation back: invitation mode with usable buttons.
    act(() => useAppStore.setState({ pendingInvite: INVITE, sessionActionError: "Der Beitritt ist fehlgeschlagen." }));
    expect(overlay()).toHaveAttribute("data-mode", "invitation");
    expect(screen.getByRole("button", { name: "Fokus starten" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "Nicht beitreten" })).toBeEnabled();
  });
});
