import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeNative } from "../native/fakeBinding";
import { appInitial, useAppStore } from "./appStore";

const store = () => useAppStore.getState();

// Every test starts from the store as the page creates it, actions included.
const pristine = useAppStore.getState();

beforeEach(() => {
  useAppStore.setState(pristine, true);
});

describe("navigation", () => {
  it("a tab change with a clean or no editor switches and closes the editor", () => {
    store().openProfileEditor("p1");
    store().setActiveTab("schedule");
    expect(store()).toMatchObject({ activeTab: "schedule", profileEditor: null, pendingTab: null });
  });

  it("a tab change with a dirty editor only asks, also for the current tab", () => {
    store().openProfileEditor("p1");
    store().setProfileEditorDirty(true);
    store().setActiveTab("school");
    expect(store()).toMatchObject({
      activeTab: "dashboard",
      pendingTab: "school",
      profileEditor: { profileId: "p1", dirty: true },
    });
    store().setActiveTab("dashboard");
    expect(store().pendingTab).toBe("dashboard");
  });

  it("Verwerfen goes to the asked tab and closes the editor; Abbrechen keeps the edits", () => {
    store().openProfileEditor(null);
    store().setProfileEditorDirty(true);
    store().setActiveTab("settings");
    store().cancelLeave();
    expect(store()).toMatchObject({
      activeTab: "dashboard",
      pendingTab: null,
      profileEditor: { profileId: null, dirty: true },
    });
    store().setActiveTab("settings");
    store().confirmLeave();
    expect(store()).toMatchObject({ activeTab: "settings", pendingTab: null, profileEditor: null });
    store().confirmLeave();
    expect(store().activeTab).toBe("settings");
  });

  it("the dirty flag changes only while an editor is open and only when it differs", () => {
    const listener = vi.fn();
    const unsubscribe = useAppStore.subscribe(listener);
    store().setProfileEditorDirty(true);
    expect(store().profileEditor).toBeNull();
    store().openProfileEditor("p2");
    listener.mockClear();
    store().setProfileEditorDirty(false);
    expect(listener).not.toHaveBeenCalled();
    store().setProfileEditorDirty(true);
    expect(store().profileEditor).toEqual({ profileId: "p2", dirty: true });
    unsubscribe();
  });
});

describe("reset", () => {
  it("returns the account's state to its start values and keeps what outlives the account", async () => {
    const presence = { unsubscribe: vi.fn(async () => "ok") };
    const stopTimer = vi.spyOn(globalThis, "clearInterval");
    const heartbeat = setInterval(() => {}, 180_000);
    const kept = {
      joinedClasses: [{ id: "c1", name: "3a", color: "blue", teacher: "Frau Keller", schedule_version: 1 }],
      detectedApps: [{ exe: "winword.exe", name: "Word" }],
      detectedAppsLoading: true,
      protectionHealth: {
        service: true,
        bridge: true,
        extension: "active",
        browsers: [],
        overall: "healthy" as const,
        lastChecked: 5,
      },
      _healFailureCount: 2,
      _resumedAt: 7,
      extSetupOpen: true,
      extSetupDismissed: true,
      extSetupAuto: true,
    };
    useAppStore.setState({
      ...kept,
      activeTab: "settings",
      profileEditor: { profileId: "p1", dirty: true },
      pendingTab: "school",
      isLocked: true,
      lockType: "frozen",
      timerDuration: 90,
      timeLeft: 300,
      classState: "active",
      _autoJoinUserId: "u1",
      _autoRefused: new Set(["s1"]),
      skippedScheduleKeys: new Set(["k"]),
      sessionStartError: "x",
      serviceLesson: { student: "u1" } as never,
      _presenceChannel: presence as never,
      _presenceSessionId: "s1",
      _presenceHeartbeat: heartbeat,
      _snapshotVersion: 4,
      _scheduleRequestVersion: 2,
      _upcomingRequestVersion: 9,
    });
    localStorage.setItem("vantoro_session", JSON.stringify({ isLocked: true }));
    const versionBefore = store()._subscriptionVersion;

    store().reset();
    await vi.advanceTimersByTimeAsync(0);

    const start = appInitial();
    const s = store();
    for (const key of Object.keys(start) as (keyof typeof start)[]) {
      if (key in kept || key.endsWith("Version")) continue;
      expect(s[key], key).toEqual(start[key]);
    }
    expect(s).toMatchObject(kept);
    expect(s._snapshotVersion).toBe(5);
    expect(s._scheduleRequestVersion).toBe(3);
    expect(s._upcomingRequestVersion).toBe(10);
    expect(s._subscriptionVersion).toBe(versionBefore + 1); // unsubscribed once
    expect(fakeNative.callsOf("end_session")).toEqual([{}]);
    expect(localStorage.getItem("vantoro_session")).toBeNull();
    expect(presence.unsubscribe).toHaveBeenCalled();
    expect(stopTimer).toHaveBeenCalledWith(heartbeat);
  });

  it("a failing end_session is ignored", async () => {
    fakeNative.setRejection("end_session", "Background-Service nicht erreichbar.");
    useAppStore.setState({ activeTab: "school", isLocked: true });
    expect(() => store().reset()).not.toThrow();
    await vi.advanceTimersByTimeAsync(0);
    expect(store()).toMatchObject({ activeTab: "dashboard", isLocked: false });
  });

  it("a class-session clean-up also returns to the dashboard without asking", () => {
    store().setActiveTab("school");
    store().openProfileEditor("p1");
    store().setProfileEditorDirty(true);
    store().cleanupSession();
    expect(store()).toMatchObject({ activeTab: "dashboard", profileEditor: null, pendingTab: null });
  });
});

describe("the service's lesson", () => {
  it("is mirrored only when it belongs to the store's student; a failed read is logged", async () => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    useAppStore.setState({ _autoJoinUserId: "u1" });
    const lesson = { student: "u1", lesson: { schedule_id: null, scheduled_start_at: null, session_id: "s" } };
    fakeNative.setResult("get_lesson", lesson);
    await store().syncLessonFromService();
    expect(store().serviceLesson).toEqual(lesson);
    store().applyServiceLesson({ ...lesson, student: "u2" } as never);
    expect(store().serviceLesson).toBeNull();
    fakeNative.setRejection("get_lesson", "Background-Service nicht erreichbar.");
    await store().syncLessonFromService();
    expect(fakeNative.callsOf("write_ui_log").at(-1)).toEqual({
      message: "[Lektion] Stand des Dienstes nicht lesbar: Background-Service nicht erreichbar.",
    });
  });
});
