import { beforeEach, describe, expect, it, vi } from "vitest";
import { accountPage } from "../../auth/account";
import type { StudentSnapshot } from "../../domain/service";
import { LESSON_MEMORY_KEY } from "../../features/schedule/lessonMemory";
import { startOfWeek, weekRange } from "../../features/schedule/week";
import { fakeNative } from "../../native/fakeBinding";
import { LESEN, MATHE, STUDENT, plan, rule } from "../../test/plans";
import { FIXED_NOW } from "../../test/setup";
import { useAppStore } from "../appStore";
import { setLessonReminders } from "../notificationChoices";

const store = () => useAppStore.getState();
const pristine = useAppStore.getState();
const flush = () => vi.advanceTimersByTimeAsync(0);
const MINUTE = 60_000;

/** Monday 14 December 2026 (the fixed clock's day) at a local Zurich time. */
const at = (time: string) => new Date(`2026-12-14T${time}:00+01:00`).toISOString();
const key = (scheduleId: string, time: string) => `${scheduleId}:${at(time)}`;

function signedIn(snapshot: StudentSnapshot | null = plan(), autoJoin: Record<string, boolean> = {}) {
  useAppStore.setState({ _autoJoinUserId: STUDENT, snapshot, classAutoJoin: autoJoin });
}

interface Reminder {
  occurrenceKey: string;
  className: string;
  startsAtLabel: string;
  at: string;
}

let shown: Reminder[];

beforeEach(() => {
  useAppStore.setState(pristine, true);
  store().reset();
  fakeNative.reset();
  fakeNative.planModel.enable({ stored: { [STUDENT]: plan() } });
  shown = [];
  fakeNative.setResult("notify_upcoming_teacher_session", (args: Record<string, unknown>) => {
    // To the second: a timer of 0 ms set inside another timer's run fires a millisecond later here.
    shown.push({ ...(args as Omit<Reminder, "at">), at: new Date(Math.floor(Date.now() / 1000) * 1000).toISOString() });
  });
  accountPage.pendingDeviceRegistration = null;
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

describe("reminders before planned lessons", () => {
  const r1 = rule("r1", "c1", 1, "11:00", "11:45");
  const reminderFor = (id: string, time: string, className: string, firedAt: string): Reminder => ({
    occurrenceKey: key(id, time),
    className,
    startsAtLabel: time,
    at: at(firedAt),
  });
  const MATHE_11 = reminderFor("r1", "11:00", "3a Mathematik", "10:55");

  it.each<{
    name: string;
    schedules: ReturnType<typeof rule>[];
    autoJoin?: Record<string, boolean>;
    before?: () => unknown;
    then?: () => Promise<void>;
    shown: Reminder[];
  }>([
    { name: "a lesson ahead is announced five minutes before it", schedules: [r1], shown: [MATHE_11] },
    {
      name: "a lesson less than 15 minutes after another gets none",
      schedules: [r1, rule("r2", "c2", 1, "11:55", "12:40")],
      shown: [MATHE_11],
    },
    {
      name: "a lesson right at the end of another gets none",
      schedules: [r1, rule("r2", "c2", 1, "11:45", "12:30")],
      shown: [MATHE_11],
    },
    {
      name: "a lesson exactly 15 minutes after another gets one",
      schedules: [r1, rule("r2", "c2", 1, "12:00", "12:45")],
      shown: [MATHE_11, reminderFor("r2", "12:00", "4b Deutsch", "11:55")],
    },
    {
      name: "a lesson that starts in less than five minutes is announced at once",
      schedules: [rule("r1", "c1", 1, "10:33", "11:15")],
      shown: [reminderFor("r1", "10:33", "3a Mathematik", "10:30")],
    },
    {
      name: "reminders switched off plan nothing; switched on they are planned at once",
      schedules: [r1],
      before: () => setLessonReminders(false),
      then: async () => {
        await vi.advanceTimersByTimeAsync(20 * MINUTE);
        expect(shown).toEqual([]);
        setLessonReminders(true);
        await store().refreshUpcomingClassSessions();
      },
      shown: [MATHE_11],
    },
    { name: "a class with auto-join off gets none", schedules: [r1], autoJoin: { c1: false }, shown: [] },
    {
      name: "a skipped lesson gets none; Doch teilnehmen plans it again",
      schedules: [r1],
      before: () => store().setScheduleOccurrenceSkipped(key("r1", "11:00"), true),
      then: async () => {
        await vi.advanceTimersByTimeAsync(20 * MINUTE);
        expect(shown).toEqual([]);
        await store().setScheduleOccurrenceSkipped(key("r1", "11:00"), false);
      },
      shown: [MATHE_11],
    },
    {
      name: "a lesson that has started gets none and cannot be skipped",
      schedules: [rule("r1", "c1", 1, "10:00", "11:00")],
      then: async () => {
        await store().setScheduleOccurrenceSkipped(key("r1", "10:00"), true);
        expect(store().skippedScheduleKeys.size).toBe(0);
        expect(fakeNative.callsOf("lesson_decision")).toEqual([]);
      },
      shown: [],
    },
  ])("$name", async ({ schedules, autoJoin, before, then, shown: expected }) => {
    signedIn(plan(schedules), autoJoin);
    await before?.();
    await store().refreshUpcomingClassSessions();
    await then?.();
    await vi.advanceTimersByTimeAsync(3 * 60 * MINUTE);
    expect(shown).toEqual(expected);
  });

  it("checks everything again when it fires: auto-join switched off meanwhile, or another student", async () => {
    signedIn(plan([r1, rule("r2", "c2", 1, "13:00", "13:45")]));
    await store().refreshUpcomingClassSessions();
    useAppStore.setState({ classAutoJoin: { c1: false } });
    await vi.advanceTimersByTimeAsync(60 * MINUTE);
    expect(shown).toEqual([]);
    useAppStore.setState({ _autoJoinUserId: "u2" });
    await vi.advanceTimersByTimeAsync(3 * 60 * MINUTE);
    expect(shown).toEqual([]);
  });

  it("is shown once: the mark outlives a reload of the page", async () => {
    signedIn(plan([r1]));
    await store().refreshUpcomingClassSessions();
    await vi.advanceTimersByTimeAsync(30 * MINUTE);
    expect(shown).toEqual([MATHE_11]);
    const marks = JSON.parse(localStorage.getItem(LESSON_MEMORY_KEY)!);
    expect(marks).toEqual({
      [STUDENT]: expect.objectContaining({ notified: { [key("r1", "11:00")]: Date.parse(at("11:45")) } }),
    });

    // A new page: nothing of the old one's timers or store is left.
    useAppStore.setState(pristine, true);
    store().reset();
    signedIn(plan([r1]));
    await store().refreshUpcomingClassSessions();
    await vi.advanceTimersByTimeAsync(60 * MINUTE);
    expect(shown).toHaveLength(1);
  });

  it("a reminder that cannot be shown is tried again after 30 s while the lesson is ahead", async () => {
    signedIn(plan([rule("r1", "c1", 1, "10:32", "11:15")]));
    fakeNative.setRejection("notify_upcoming_teacher_session", "Windows-Notification fehlgeschlagen: 0x803E0105");
    await store().refreshUpcomingClassSessions();
    await flush();
    expect(console.warn).toHaveBeenCalledWith(
      "Actionable notification failed:",
      "Windows-Notification fehlgeschlagen: 0x803E0105",
    );
    fakeNative.setRejection("notify_upcoming_teacher_session", null);
    await vi.advanceTimersByTimeAsync(29_000);
    expect(shown).toEqual([]);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(shown).toEqual([
      {
        occurrenceKey: key("r1", "10:32"),
        className: "3a Mathematik",
        startsAtLabel: "10:32",
        at: "2026-12-14T09:30:30.000Z",
      },
    ]);
  });

  it("Teilnahme absagen skips the lesson at the service until its end, known from the reminder planning", async () => {
    signedIn(plan([r1]));
    await store().refreshUpcomingClassSessions();
    // The root screen hands the key of the event "upcoming-session-skipped" over.
    await store().setScheduleOccurrenceSkipped(key("r1", "11:00"), true);
    expect(fakeNative.callsOf("lesson_decision")).toEqual([
      {
        student: STUDENT,
        lesson: { schedule_id: "r1", scheduled_start_at: at("11:00"), session_id: null },
        decision: "skipped",
        endsAt: at("11:45"),
        retract: false,
      },
    ]);
    expect(store().skippedScheduleKeys).toEqual(new Set([key("r1", "11:00")]));
    await vi.advanceTimersByTimeAsync(60 * MINUTE);
    expect(shown).toEqual([]);
  });
});

describe("the plan copy", () => {
  it("a restore takes the service's stored plan, its classes and decisions, and hands the plan to the profiles", async () => {
    const stored = plan([rule("r1", "c1", 1, "11:00", "11:45")]);
    fakeNative.planModel.disable();
    fakeNative.planModel.enable({ stored: { [STUDENT]: stored }, autoJoin: { [STUDENT]: { c2: false } } });
    const adopt = vi.fn(async () => {});
    useAppStore.setState({ _adoptOwnProfiles: adopt });
    await store().restoreSnapshot(STUDENT);
    expect(store()).toMatchObject({
      _autoJoinUserId: STUDENT,
      snapshot: stored,
      snapshotFetchedAt: stored.generated_at,
      snapshotLoading: false,
      classAutoJoin: { c2: false },
      joinedClasses: [
        { id: "c1", name: "3a Mathematik", color: "green", teacher: "Frau Keller", schedule_version: 1 },
        { id: "c2", name: "4b Deutsch", color: "blue", teacher: "Herr Brun", schedule_version: 2 },
      ],
    });
    expect(adopt).toHaveBeenCalledWith(STUDENT, stored);
    expect(fakeNative.callsOf("remove_student_snapshot")).toEqual([{ environment: "127.0.0.1", userId: STUDENT }]);
    expect(fakeNative.callsOf("get_plan")).toEqual([{ student: STUDENT, refresh: false }]);
    await flush();
    expect(fakeNative.callsOf("project_class_schedule")).toHaveLength(1); // the reminders
  });

  it("a restore without the service's plan leaves the copy empty; another student's late answer is dropped", async () => {
    fakeNative.setRejection("get_plan", "Background-Service nicht erreichbar.");
    fakeNative.setRejection("remove_student_snapshot", "Zugriff verweigert (os error 5)");
    await store().restoreSnapshot(STUDENT);
    expect(console.warn).toHaveBeenCalledWith("Offline cache unavailable:", "Background-Service nicht erreichbar.");
    expect(store()).toMatchObject({ snapshot: null, snapshotLoading: false });

    fakeNative.setRejection("get_plan", null);
    fakeNative.setResult("get_plan", { snapshot: plan(), error: null });
    fakeNative.setDelay("get_plan", 1_000);
    const late = store().restoreSnapshot(STUDENT);
    store().reset();
    void store().restoreSnapshot("u2");
    await vi.advanceTimersByTimeAsync(1_000);
    await late;
    expect(store()._autoJoinUserId).toBe("u2");
    expect(store().snapshot).toEqual(plan()); // u2's own answer, not u1's
    expect(fakeNative.callsOf("get_plan").map((a) => a.student)).toEqual([STUDENT, STUDENT, "u2"]);
  });

  it("a refresh replaces the copy; a failed one keeps it and says so", async () => {
    const old = plan();
    signedIn(old);
    useAppStore.setState({ snapshotFetchedAt: old.generated_at, _snapshotVersion: 7 });
    const fresh = plan([rule("r1", "c1", 2, "08:00", "08:45")], { generated_at: "2026-12-14T09:29:00Z" });
    fakeNative.setResult("get_plan", { snapshot: fresh, error: null });
    await store().refreshSnapshot();
    expect(store()).toMatchObject({
      snapshot: fresh,
      snapshotFetchedAt: FIXED_NOW.toISOString(),
      snapshotError: false,
      snapshotLoading: false,
      _snapshotVersion: 8,
    });
    for (const [reply, logged] of [
      [{ snapshot: null, error: null }, "Kein Plan"],
      [
        { snapshot: old, error: "Gerät für dieses Konto noch nicht angemeldet" },
        "Gerät für dieses Konto noch nicht angemeldet",
      ],
    ] as const) {
      fakeNative.setResult("get_plan", reply);
      await store().refreshSnapshot();
      expect(console.warn).toHaveBeenLastCalledWith("Snapshot refresh failed:", logged);
      expect(store()).toMatchObject({
        snapshot: fresh,
        snapshotError: true,
        snapshotLoading: false,
        _snapshotVersion: 8,
      });
    }
  });

  it("three calls during one refresh give exactly one more pass", async () => {
    signedIn();
    fakeNative.setResult("get_plan", { snapshot: plan(), error: null });
    fakeNative.setDelay("get_plan", 500);
    const first = store().refreshSnapshot();
    await vi.advanceTimersByTimeAsync(100);
    const more = [store().refreshSnapshot(), store().refreshScheduleData(), store().loadJoinedClasses()];
    await vi.advanceTimersByTimeAsync(2_000);
    await Promise.all([first, ...more]);
    expect(fakeNative.callsOf("get_plan")).toEqual([
      { student: STUDENT, refresh: true },
      { student: STUDENT, refresh: true },
    ]);
  });

  it("waits for the student's device registration, and a reset abandons it", async () => {
    signedIn();
    let registered!: () => void;
    accountPage.pendingDeviceRegistration = { userId: STUDENT, done: new Promise((r) => (registered = r)) };
    fakeNative.setResult("get_plan", { snapshot: plan(), error: null });
    const refresh = store().refreshSnapshot();
    await flush();
    expect(fakeNative.callsOf("get_plan")).toEqual([]);
    registered();
    await refresh;
    expect(fakeNative.callsOf("get_plan")).toHaveLength(1);

    fakeNative.setDelay("get_plan", 1_000);
    const abandoned = store().refreshSnapshot();
    await flush();
    store().reset();
    await vi.advanceTimersByTimeAsync(1_000);
    await abandoned;
    expect(store()).toMatchObject({ snapshot: null, snapshotLoading: false, _autoJoinUserId: null });
  });
});

describe("decisions held by the service", () => {
  const skipKey = key("r1", "11:00");

  it("older local settings reach the service once, and stay while it cannot be reached", async () => {
    signedIn();
    const older = {
      classes: { c1: false },
      skipped: { [skipKey]: Date.parse(at("11:45")), "r9:gone": 5 },
      notified: {},
    };
    localStorage.setItem(LESSON_MEMORY_KEY, JSON.stringify({ [STUDENT]: older, u2: { classes: { c7: true } } }));
    fakeNative.setRejection("lesson_settings", "Background-Service nicht erreichbar.");
    await store().loadDecisions();
    expect(fakeNative.callsOf("write_ui_log")).toEqual([
      { message: "[Entscheide] Stand des Dienstes nicht lesbar: Background-Service nicht erreichbar." },
    ]);
    expect(JSON.parse(localStorage.getItem(LESSON_MEMORY_KEY)!)[STUDENT]).toEqual(older);

    fakeNative.setRejection("lesson_settings", null);
    await store().loadDecisions();
    await store().loadDecisions();
    expect(fakeNative.callsOf("lesson_settings").slice(1)).toEqual([
      { student: STUDENT, autoJoin: { c1: false }, signedIn: null },
    ]);
    expect(fakeNative.callsOf("lesson_decision")).toEqual([
      {
        student: STUDENT,
        lesson: { schedule_id: "r1", scheduled_start_at: at("11:00"), session_id: null },
        decision: "skipped",
        endsAt: at("11:45"),
        retract: false,
      },
    ]);
    expect(store().classAutoJoin).toEqual({ c1: false });
    expect(store().skippedScheduleKeys).toEqual(new Set([skipKey]));
    expect(JSON.parse(localStorage.getItem(LESSON_MEMORY_KEY)!)).toEqual({ u2: { classes: { c7: true } } });
  });

  it("reads the service's skips in any RFC 3339 form and marks the week's lessons with the auto-join choice", async () => {
    signedIn(plan([rule("r1", "c1", 1, "11:00", "11:45"), rule("r2", "c2", 1, "14:00", "14:45")]));
    await store().loadScheduleRange(at("00:00"), new Date(Date.parse(at("00:00")) + 86_400_000).toISOString());
    fakeNative.setResult("get_decisions", {
      auto_join: { c2: false },
      skipped: [
        { schedule_id: "r1", scheduled_start_at: "2026-12-14T11:00:00.000000+01:00", session_id: null },
        { schedule_id: null, scheduled_start_at: null, session_id: "live-1" },
      ],
    });
    await store().loadDecisions();
    expect(store().skippedScheduleKeys).toEqual(new Set([skipKey]));
    expect(store().scheduleOccurrences.map((o) => [o.classId, o.autoJoinEnabled])).toEqual([
      ["c1", true],
      ["c2", false],
    ]);
  });

  it.each([
    {
      what: "an auto-join switch",
      command: "lesson_settings" as const,
      act: () => store().setClassAutoJoin("c1", false),
      log: "[Entscheide] Auto-Join nicht gespeichert: Konto nicht angemeldet",
      check: () => expect(store().classAutoJoin).toEqual({ c1: true }),
    },
    {
      what: "a skip",
      command: "lesson_decision" as const,
      act: () => store().setScheduleOccurrenceSkipped(skipKey, true),
      log: "[Entscheide] Überspringen nicht gespeichert: Konto nicht angemeldet",
      check: () => expect(store().skippedScheduleKeys).toEqual(new Set()),
    },
  ])("$what the service did not store is logged, and the service's state is read again", async (c) => {
    signedIn(plan([rule("r1", "c1", 1, "11:00", "11:45")]));
    fakeNative.setResult("get_decisions", { auto_join: { c1: true }, skipped: [] });
    fakeNative.setRejection(c.command, "Konto nicht angemeldet");
    await c.act();
    await flush();
    expect(fakeNative.callsOf("write_ui_log")).toEqual([{ message: c.log }]);
    expect(fakeNative.callsOf("get_decisions")).toHaveLength(1);
    c.check();
  });
});

describe("the week's lessons", () => {
  const monday = at("00:00");
  const nextMonday = "2026-12-20T23:00:00.000Z";

  it("come from the projection of the plan, with class, teacher and the teacher's profile", async () => {
    signedIn(
      plan([
        rule("r1", "c1", 3, "08:00", "09:30"),
        rule("r2", "c2", 1, "13:00", "13:45", LESEN.id),
        rule("r3", "c2", 5, "10:00", "10:45", "tp-weg"),
      ]),
      { c2: false },
    );
    await store().loadScheduleRange(monday, nextMonday);
    expect(store()).toMatchObject({
      scheduleLoading: false,
      scheduleError: null,
      _scheduleRange: { from: monday, until: nextMonday },
    });
    expect(store().scheduleOccurrences).toEqual([
      {
        scheduleId: "r2",
        classId: "c2",
        className: "4b Deutsch",
        teacherName: "Herr Brun",
        profileId: LESEN.id,
        profile: {
          id: LESEN.id,
          name: "Lesen",
          description: "",
          appMode: "blocklist",
          appExceptions: ["steam.exe"],
          webMode: "blocklist",
          webDomains: ["youtube.com", "tiktok.com"],
        },
        scheduledStartAt: at("13:00"),
        scheduledEndAt: at("13:45"),
        autoJoinEnabled: false,
      },
      expect.objectContaining({
        scheduleId: "r1",
        scheduledStartAt: "2026-12-16T07:00:00.000Z",
        profile: expect.objectContaining({ name: MATHE.name, webDomains: ["geogebra.org"] }),
        autoJoinEnabled: true,
      }),
      expect.objectContaining({ scheduleId: "r3", profile: null }),
    ]);
  });

  it("a week across the start of summer time keeps its lessons at their local times", async () => {
    signedIn(plan([rule("r1", "c1", 1, "08:00", "08:45"), rule("r2", "c2", 7, "10:00", "11:00")]));
    const week = weekRange(startOfWeek(new Date("2027-03-24T12:00:00+01:00")));
    await store().loadScheduleRange(week.from, week.until);
    expect(store().scheduleOccurrences.map((o) => [o.scheduleId, o.scheduledStartAt, o.scheduledEndAt])).toEqual([
      ["r1", "2027-03-22T07:00:00.000Z", "2027-03-22T07:45:00.000Z"],
      ["r2", "2027-03-28T08:00:00.000Z", "2027-03-28T09:00:00.000Z"],
    ]);
  });

  it("drops a lesson of a class the plan does not list, and an answer to an older request", async () => {
    signedIn();
    const lesson = (scheduleId: string, classId: string) => ({
      schedule_id: scheduleId,
      class_id: classId,
      profile_id: MATHE.id,
      starts_at: "2026-12-15T07:00:00.000000Z",
      ends_at: "2026-12-15T07:45:00.000000Z",
    });
    fakeNative.setResult("project_class_schedule", ({ from }: Record<string, unknown>) =>
      from === monday ? [lesson("old", "c1")] : [lesson("r1", "c1"), lesson("rX", "c-unbekannt")],
    );
    fakeNative.setDelay("project_class_schedule", 1_000);
    const older = store().loadScheduleRange(monday, nextMonday);
    fakeNative.setDelay("project_class_schedule", 10);
    const newer = store().loadScheduleRange(nextMonday, "2026-12-27T23:00:00.000Z");
    await vi.advanceTimersByTimeAsync(1_000);
    await Promise.all([older, newer]);
    expect(store().scheduleOccurrences.map((o) => o.scheduleId)).toEqual(["r1"]);
  });

  it("a failed projection says the schedule is unavailable; without a plan the week is empty", async () => {
    signedIn(plan([], { schema_version: 2 }));
    await store().loadScheduleRange(monday, nextMonday);
    expect(console.warn).toHaveBeenCalledWith("Local calendar calculation failed:", "Unsupported snapshot version");
    expect(store()).toMatchObject({ scheduleLoading: false, scheduleError: "Zeitplan nicht verfügbar." });
    signedIn(null);
    await store().loadScheduleRange(monday, nextMonday);
    expect(store()).toMatchObject({ scheduleOccurrences: [], scheduleLoading: false, scheduleError: null });
  });
});
