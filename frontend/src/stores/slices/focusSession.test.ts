import { beforeEach, describe, expect, it, vi } from "vitest";
import { track } from "../../analytics/analytics";
import type { FocusProfile } from "../../domain/types";
import { SIGN_IN_DOMAINS } from "../../features/profiles/domains";
import { fakeNative } from "../../native/fakeBinding";
import { useAppStore } from "../appStore";
import {
  CLASS_SESSION_ACTIVE_TEXT,
  FOCUS_SESSION_KEY,
  NO_PROFILE_TEXT,
  SERVICE_UNREACHABLE_TEXT,
  START_FAILED_TEXT,
} from "./focusSession";
import { focusProfile } from "../../test/profiles";

vi.mock("../../analytics/analytics", () => ({ track: vi.fn() }));

const app = () => useAppStore.getState();
const pristine = useAppStore.getState();
const LESSON_REFUSAL = "Während einer Lektion gelten die Regeln der Lehrperson.";
const START_COMMANDS = ["start_allowlist_mode", "start_blocklist_mode", "start_website_blocking", "end_session"];

function withProfile(overrides: Partial<FocusProfile> = {}): void {
  useAppStore.setState({ profiles: [focusProfile(overrides)], activeProfileId: "p1" });
}

const sent = () =>
  fakeNative.calls.filter((c) => START_COMMANDS.includes(c.command)).map((c) => ({ [c.command]: c.args }));
const record = () => JSON.parse(localStorage.getItem(FOCUS_SESSION_KEY) ?? "null");
const tracked = () => vi.mocked(track).mock.calls;

beforeEach(() => {
  useAppStore.setState(pristine, true);
  useAppStore.setState({ _autoJoinUserId: "u1", republishPresence: async () => {} });
  vi.mocked(track).mockClear();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "info").mockImplementation(() => {});
});

describe("startSession", () => {
  it.each([
    ["a blocklist with nothing sends nothing", {}, []],
    [
      "websites only send only the website rules",
      { webBlocked: ["youtube.com"] },
      [{ start_website_blocking: { mode: "blocklist", domains: ["youtube.com"] } }],
    ],
    [
      "an empty app allowlist is still sent",
      { appMode: "allowlist" as const },
      [{ start_allowlist_mode: { allowedApps: [], timerSeconds: 1500, lockType: "timer" } }],
    ],
    [
      "a website allowlist without domains sends the sign-in domains",
      { webMode: "allowlist" as const },
      [{ start_website_blocking: { mode: "allowlist", domains: [...SIGN_IN_DOMAINS] } }],
    ],
    [
      "apps before websites",
      { appExceptions: ["steam.exe"], webMode: "allowlist" as const, webAllowed: ["srf.ch"] },
      [
        { start_blocklist_mode: { blockedApps: ["steam.exe"], timerSeconds: 1500, lockType: "timer" } },
        { start_website_blocking: { mode: "allowlist", domains: ["srf.ch", ...SIGN_IN_DOMAINS] } },
      ],
    ],
  ])("%s", async (_, overrides, commands) => {
    withProfile(overrides);
    await app().startSession("timer");
    expect(sent()).toEqual(commands);
    expect(app()).toMatchObject({ isLocked: true, lockType: "timer", timeLeft: 1500, sessionStartError: null });
    expect(record()).toEqual({ isLocked: true, lockType: "timer", timeLeft: 1500 });
    expect(tracked()).toEqual([["focus_session_started", { duration_min: 25, source: "self" }]]);
  });

  it("the sign-in list has its 12 domains", () => {
    expect(SIGN_IN_DOMAINS).toHaveLength(12);
  });

  it("240 minutes send 14,400 seconds with the chosen lock type", async () => {
    withProfile({ appExceptions: ["steam.exe"] });
    app().setTimerDuration(240);
    await app().startSession("frozen");
    expect(fakeNative.callsOf("start_blocklist_mode")).toEqual([
      { blockedApps: ["steam.exe"], timerSeconds: 14400, lockType: "frozen" },
    ]);
  });

  it.each([
    [0, 1],
    [500, 240],
    [45, 45],
    [Number.NaN, 1],
  ])("setTimerDuration(%s) stores %s", (minutes, stored) => {
    app().setTimerDuration(minutes);
    expect(app().timerDuration).toBe(stored);
  });

  it.each([
    ["a class session", () => useAppStore.setState({ classState: "active" }), CLASS_SESSION_ACTIVE_TEXT],
    ["no profile", () => useAppStore.setState({ activeProfileId: null }), NO_PROFILE_TEXT],
    ["a profile that went away", () => useAppStore.setState({ activeProfileId: "gone" }), NO_PROFILE_TEXT],
    [
      "a service that healing cannot bring back",
      () => fakeNative.health.enable({ service: false, serviceStartable: false, browsers: [] }),
      SERVICE_UNREACHABLE_TEXT,
    ],
    [
      "the service's refusal during a lesson",
      () => fakeNative.setRejection("start_website_blocking", LESSON_REFUSAL),
      START_FAILED_TEXT,
    ],
  ])("%s: the error under the button and the dashboard as it was", async (_, arrange, text) => {
    withProfile({ webBlocked: ["youtube.com"] });
    arrange();
    await app().startSession("timer");
    expect(app()).toMatchObject({ isLocked: false, timeLeft: 0, sessionStartError: text });
    expect(localStorage.getItem(FOCUS_SESSION_KEY)).toBeNull();
    expect(tracked()).toEqual([]);
    expect(fakeNative.callsOf("end_session")).toEqual([]);
  });

  it("a website command refused after the app command withdraws the app session before the error", async () => {
    withProfile({ appExceptions: ["steam.exe"], webBlocked: ["youtube.com"] });
    fakeNative.setRejection("start_website_blocking", LESSON_REFUSAL);
    fakeNative.setRejection("end_session", "Background-Service nicht erreichbar.");
    await app().startSession("text");
    expect(sent().map((c) => Object.keys(c)[0])).toEqual([
      "start_blocklist_mode",
      "start_website_blocking",
      "end_session",
    ]);
    expect(app()).toMatchObject({ isLocked: false, timeLeft: 0, sessionStartError: START_FAILED_TEXT });
    expect(localStorage.getItem(FOCUS_SESSION_KEY)).toBeNull();
    expect(console.error).toHaveBeenCalledWith("Failed to start enforcement:", LESSON_REFUSAL);
  });

  it("the lock is on before the commands answer", async () => {
    withProfile({ appExceptions: ["steam.exe"] });
    fakeNative.setDelay("start_blocklist_mode", 1000);
    const start = app().startSession("timer");
    await vi.advanceTimersByTimeAsync(0);
    expect(app()).toMatchObject({ isLocked: true, timeLeft: 1500 });
    expect(tracked()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1000);
    await start;
    expect(tracked()).toHaveLength(1);
  });

  it("a student switch during the health check drops the start without a trace", async () => {
    withProfile({ appExceptions: ["steam.exe"] });
    fakeNative.setDelay("get_protection_health", 500);
    const start = app().startSession("timer");
    useAppStore.setState({ _autoJoinUserId: "u2" });
    await vi.advanceTimersByTimeAsync(500);
    await start;
    expect(app()).toMatchObject({ isLocked: false, sessionStartError: null });
    expect(sent()).toEqual([]);
    expect(localStorage.getItem(FOCUS_SESSION_KEY)).toBeNull();
  });

  it("a second attempt clears the earlier error first", async () => {
    useAppStore.setState({ sessionStartError: NO_PROFILE_TEXT });
    withProfile();
    await app().startSession("timer");
    expect(app().sessionStartError).toBeNull();
  });
});

describe("countdown and ends", () => {
  it("at zero: end_session also for a session that sent nothing, completed with the chosen minutes", async () => {
    withProfile();
    app().setTimerDuration(1);
    await app().startSession("timer");
    for (let i = 0; i < 59; i += 1) app().tickTimer();
    expect(app()).toMatchObject({ isLocked: true, timeLeft: 1 });
    expect(fakeNative.callsOf("end_session")).toEqual([]);
    fakeNative.setRejection("end_session", "Background-Service nicht erreichbar.");
    app().tickTimer();
    expect(app()).toMatchObject({ isLocked: false, timeLeft: 0 });
    await vi.advanceTimersByTimeAsync(0);
    expect(fakeNative.callsOf("end_session")).toEqual([{}]);
    expect(localStorage.getItem(FOCUS_SESSION_KEY)).toBeNull();
    expect(tracked().at(-1)).toEqual(["focus_session_completed", { duration_min: 1, source: "self" }]);
    app().tickTimer();
    expect(fakeNative.callsOf("end_session")).toHaveLength(1);
  });

  it("a class session counts its own time down, to zero and no further", () => {
    useAppStore.setState({ classState: "active", classTimeLeft: 2, isLocked: true, timeLeft: 2 });
    app().tickTimer();
    app().tickTimer();
    app().tickTimer();
    expect(app()).toMatchObject({ classTimeLeft: 0, timeLeft: 0, isLocked: true });
  });

  it.each([
    [620, 10],
    [640, 11],
  ])("ending a 25-minute session after %i s counts %i minutes", async (elapsed, minutes) => {
    withProfile();
    await app().startSession("timer");
    for (let i = 0; i < elapsed; i += 1) app().tickTimer();
    fakeNative.setRejection("end_session", "Background-Service nicht erreichbar.");
    await app().unlockSession();
    expect(tracked().at(-1)).toEqual(["focus_session_aborted", { duration_min: minutes, source: "self" }]);
    expect(app()).toMatchObject({ isLocked: false, timeLeft: 0 });
    expect(localStorage.getItem(FOCUS_SESSION_KEY)).toBeNull();
    expect(console.error).toHaveBeenCalledWith("Failed to stop session:", "Background-Service nicht erreichbar.");
  });
});

describe("syncSessionFromService", () => {
  const stored = (value: unknown) => localStorage.setItem(FOCUS_SESSION_KEY, JSON.stringify(value));

  it.each([
    [
      "a running session with a stored frozen lock comes back frozen with the service's time",
      () => fakeNative.setResult("get_session_status", { active: true, timer_remaining: 600, was_restarted: true }),
      { isLocked: true, lockType: "frozen", timeLeft: 3000 },
      { isLocked: true, lockType: "frozen", timeLeft: 600 },
      true,
    ],
    [
      "a running session without a record is a timer lock",
      () => fakeNative.setResult("get_session_status", { active: true, timer_remaining: 90, was_restarted: false }),
      null,
      { isLocked: true, lockType: "timer", timeLeft: 90 },
      false,
    ],
    [
      "an unreachable service: the record's full length",
      () => fakeNative.setRejection("get_session_status", "Background-Service nicht erreichbar."),
      { isLocked: true, lockType: "text", timeLeft: 2700 },
      { isLocked: true, lockType: "text", timeLeft: 2700 },
      true,
    ],
    [
      "an unreachable service and a record without time left: no lock that cannot end",
      () => fakeNative.setRejection("get_session_status", "Background-Service nicht erreichbar."),
      { isLocked: true, lockType: "frozen" },
      { isLocked: false, timeLeft: 0 },
      true,
    ],
    [
      "no session at the service: the record goes",
      () => {},
      { isLocked: true, lockType: "frozen", timeLeft: 3000 },
      { isLocked: false, timeLeft: 0 },
      false,
    ],
  ])("%s", async (_, arrange, kept, expected, recordStays) => {
    arrange();
    if (kept) stored(kept);
    await app().syncSessionFromService();
    expect(app()).toMatchObject(expected);
    expect(localStorage.getItem(FOCUS_SESSION_KEY) !== null).toBe(recordStays);
  });

  it("does nothing during a class session", async () => {
    useAppStore.setState({ classState: "active", isLocked: true, timeLeft: 300 });
    fakeNative.setResult("get_session_status", { active: true, timer_remaining: 600, was_restarted: false });
    await app().syncSessionFromService();
    expect(app().timeLeft).toBe(300);
    expect(fakeNative.callsOf("get_session_status")).toEqual([]);
  });
});

describe("with the service's session model", () => {
  it("a started session is found again after a restart with the time the service still counts", async () => {
    fakeNative.session.enable();
    withProfile({ appExceptions: ["steam.exe"] });
    app().setTimerDuration(45);
    await app().startSession("frozen");
    vi.setSystemTime(Date.now() + 600_000);

    useAppStore.setState({ ...pristine, _autoJoinUserId: "u1" }, true);
    await app().syncSessionFromService();
    expect(app()).toMatchObject({ isLocked: true, lockType: "frozen", timeLeft: 2100 });

    await app().unlockSession();
    expect(fakeNative.session.running).toBeNull();
  });

  it("a lesson refuses the start", async () => {
    fakeNative.session.enable({ lesson: true });
    withProfile({ appExceptions: ["steam.exe"] });
    await app().startSession("timer");
    expect(app()).toMatchObject({ isLocked: false, sessionStartError: START_FAILED_TEXT });
    expect(console.error).toHaveBeenCalledWith(
      "Failed to start enforcement:",
      "Während einer Lektion gelten die Regeln der Lehrperson.",
    );
  });
});
