import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ActiveSessionRow, BackendResult } from "../../backend/services";
import type { LessonState } from "../../domain/service";
import { LESSON_MEMORY_KEY } from "../../features/schedule/lessonMemory";
import { fakeNative } from "../../native/fakeBinding";
import { classSession } from "../../test/classSessions";
import { MATHE, STUDENT, plan, rule } from "../../test/plans";
import { useAppStore } from "../appStore";
import { setInvitationNotifications } from "../notificationChoices";
import { DECLINE_FAILED_TEXT, JOIN_FAILED_TEXT, LEAVE_FAILED_TEXT, SESSION_ENDED_TEXT } from "./classSession";

const backend = vi.hoisted(() => ({
  rows: [] as unknown[],
  rowsError: null as { message: string; status: number } | null,
  online: true,
  profileRows: [] as unknown[],
  declineError: null as { message: string; status: number } | null,
  rejoin: { ok: true } as { ok?: boolean; error?: string },
  answered: [] as { participantId: string; accept: boolean }[],
  user: "u1" as string | null,
}));

vi.mock("../../backend/services", async (original) => ({
  ...(await original<typeof import("../../backend/services")>()),
  getMyActiveSession: vi.fn(async () =>
    backend.rowsError ? { data: null, error: backend.rowsError } : { data: structuredClone(backend.rows), error: null },
  ),
  getSessionProfile: vi.fn(async () => ({ data: backend.profileRows, error: null })),
  rejoinSession: vi.fn(async () => ({ data: backend.rejoin, error: null })),
  answerInvitation: vi.fn(async (participantId: string, accept: boolean): Promise<BackendResult<null>> => {
    backend.answered.push({ participantId, accept });
    return { data: null, error: accept ? null : backend.declineError };
  }),
}));
vi.mock("../../backend/auth", async (original) => ({
  ...(await original<typeof import("../../backend/auth")>()),
  storedSession: vi.fn(async () => ({ data: backend.user ? { user: { id: backend.user } } : null, error: null })),
}));
vi.mock("../../backend/client", async (original) => ({
  ...(await original<typeof import("../../backend/client")>()),
  isOnline: () => backend.online,
}));

const store = () => useAppStore.getState();
const pristine = useAppStore.getState();
const flush = () => vi.advanceTimersByTimeAsync(0);

/** Monday 14 December 2026 (the fixed clock's day, now 10:30) at a Zurich time. */
const at = (time: string) => new Date(`2026-12-14T${time}:00+01:00`).toISOString();
const occurrence = (scheduleId: string, time: string) => `${scheduleId}:${at(time)}`;

const row = (changes: Partial<ActiveSessionRow> = {}): ActiveSessionRow => ({
  participant_id: "p1",
  role: "invite",
  invite_revision: 1,
  invited_at: at("10:00"),
  session_id: "s1",
  class_id: "c1",
  class_name: "3a Mathematik",
  teacher_name: "Frau Keller",
  profile_id: MATHE.id,
  duration_minutes: 45,
  started_at: at("10:00"),
  ends_at: at("10:45"),
  schedule_id: null,
  scheduled_start_at: null,
  ...changes,
});
const planned = (changes: Partial<ActiveSessionRow> = {}) =>
  row({ schedule_id: "r1", scheduled_start_at: at("10:00"), ...changes });

const lessonOf = (changes: Partial<LessonState> = {}, ref: Partial<LessonState["lesson"]> = {}): LessonState => ({
  student: STUDENT,
  lesson: { schedule_id: null, scheduled_start_at: null, session_id: "s1", ...ref },
  class_id: "c1",
  starts_at: at("10:00"),
  ends_at: at("10:45"),
  auto: false,
  profile: MATHE,
  ...changes,
});

/** The service: a join makes LESSON current (emitting nothing; get_lesson reads it), a leave ends it. */
function serviceJoins(lesson: LessonState = lessonOf()) {
  let current: LessonState | null = null;
  const join = () => {
    current = lesson;
    return { profile: lesson.profile };
  };
  fakeNative.setResult("lesson_join", join);
  fakeNative.setResult("lesson_join_planned", join);
  fakeNative.setResult("get_lesson", () => current);
  fakeNative.setResult("lesson_leave", () => {
    current = null;
  });
}

const uiLines = () => fakeNative.callsOf("write_ui_log").map((a) => a.message);
const decisions = () => JSON.parse(localStorage.getItem(LESSON_MEMORY_KEY) ?? "{}")[STUDENT]?.decisions ?? {};

async function check(rows: ActiveSessionRow[]) {
  backend.rows = rows;
  await store().checkActiveSession();
  await flush();
}

beforeEach(() => {
  Object.assign(backend, {
    rows: [],
    rowsError: null,
    online: true,
    profileRows: [MATHE],
    declineError: null,
    rejoin: { ok: true },
    answered: [],
    user: STUDENT,
  });
  useAppStore.setState(pristine, true);
  store().reset();
  fakeNative.reset();
  useAppStore.setState({ _autoJoinUserId: STUDENT, snapshot: plan([rule("r1", "c1", 1, "10:00", "10:45")]) });
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

describe("checkActiveSession", () => {
  it("ignores rows whose end is not ahead, whatever their role", async () => {
    serviceJoins();
    await check([
      planned({ ends_at: at("10:30") }),
      row({ role: "current", session_id: "s2", ends_at: at("10:00") }),
      row({ role: "available", session_id: "s3", ends_at: at("09:00") }),
    ]);
    expect(store()).toMatchObject({ pendingInvite: null, availableClassSession: null, classState: "idle" });
    expect(fakeNative.callsOf("lesson_join")).toEqual([]);
    expect(fakeNative.windowCalls).toEqual([]);
  });

  it("joins an invitation to a planned lesson of an auto-join class without asking", async () => {
    serviceJoins(lessonOf({ auto: true }, { schedule_id: "r1", scheduled_start_at: at("10:00") }));
    await check([planned()]);
    expect(fakeNative.callsOf("lesson_join")).toEqual([{ student: STUDENT, sessionId: "s1", auto: true }]);
    expect(store()).toMatchObject({ classState: "active", isLocked: true, pendingInvite: null, timeLeft: 15 * 60 });
    expect(store().classSession).toMatchObject({
      sessionId: "s1",
      className: "3a Mathematik",
      teacherName: "Frau Keller",
    });
    expect(store().classSessionProfile?.name).toBe("Mathe-Prüfung");
    expect(backend.answered).toEqual([{ participantId: "p1", accept: true }]);
    expect(fakeNative.windowCalls).toEqual([]);
  });

  it("an automatic join the service refuses with not_joined comes back as a normal invitation", async () => {
    fakeNative.setRejection("lesson_join", "not_joined");
    await check([planned()]);
    expect(store()).toMatchObject({ classState: "idle", classSession: null, pendingInvite: null });
    expect(store()._autoRefused).toEqual(new Set(["s1"]));
    expect(uiLines()).toContain("[Lektion] Beitritt fehlgeschlagen: not_joined");

    await check([planned()]);
    expect(store().pendingInvite).toMatchObject({ sessionId: "s1", inviteRevision: 1 });
    expect(store().pendingInviteProfile?.name).toBe("Mathe-Prüfung");
    expect(fakeNative.callsOf("lesson_join")).toHaveLength(1);
  });

  it("announces each session and revision once; a renewed invitation after a decline is announced as such", async () => {
    setInvitationNotifications(true);
    await check([row()]);
    await check([row()]);
    expect(fakeNative.notifications).toEqual([
      {
        title: "Einladung zur Fokus-Session",
        body: "Für 3a Mathematik läuft eine Session. Tippe hier, um beizutreten.",
      },
    ]);
    expect(fakeNative.windowCalls).toEqual(["unminimize", "show", "setFocus"]);

    await store().declineInvite();
    expect(store()).toMatchObject({
      pendingInvite: null,
      availableClassSession: { sessionId: "s1", availability: "join" },
    });
    await check([row({ role: "rejoin" })]);
    expect(store().pendingInvite).toBeNull();
    await check([row({ invite_revision: 2 })]);
    expect(store().pendingInvite).toMatchObject({ sessionId: "s1", inviteRevision: 2 });
    expect(fakeNative.notifications.at(-1)).toEqual({
      title: "Erneute Einladung",
      body: "Du bist noch nicht beigetreten. Tippe hier, um der Session für 3a Mathematik beizutreten.",
    });
    expect(fakeNative.windowCalls).toHaveLength(6);
  });

  it("a check while a join is on its way does not bring its invitation back", async () => {
    serviceJoins();
    fakeNative.setDelay("lesson_join", 1_000);
    await check([row()]);
    const joining = store().acceptInvite();
    await check([row()]);
    expect(store()).toMatchObject({ pendingInvite: null, classState: "active" });
    await vi.advanceTimersByTimeAsync(1_000);
    await joining;
    expect(store()).toMatchObject({ pendingInvite: null, isLocked: true, sessionActionError: null });
  });

  it("shows an invitation for a skipped lesson at revision 1 without announcing it", async () => {
    setInvitationNotifications(true);
    useAppStore.setState({ skippedScheduleKeys: new Set([occurrence("r1", "10:00")]) });
    await check([planned()]);
    expect(store().pendingInvite).toMatchObject({ sessionId: "s1" });
    expect(fakeNative.calls.some((c) => c.command === "lesson_join")).toBe(false);
    expect(fakeNative.notifications).toEqual([]);
    expect(fakeNative.windowCalls).toEqual([]);
  });

  it("with notifications off a new invitation still brings the window to the front", async () => {
    await check([row()]);
    expect(fakeNative.notifications).toEqual([]);
    expect(fakeNative.windowCalls).toEqual(["unminimize", "show", "setFocus"]);
  });

  it("a decision taken on a planned lesson follows its live session", async () => {
    backend.rowsError = { message: "Failed to fetch", status: 0 };
    backend.online = false;
    fakeNative.planModel.enable();
    useAppStore.setState({ classAutoJoin: { c1: false } });
    await store().checkActiveSession();
    expect(store().pendingInvite).toMatchObject({ sessionId: "", scheduleId: "r1" });
    await store().declineInvite();

    backend.rowsError = null;
    backend.online = true;
    await check([planned({ session_id: "s9" })]);
    expect(store().pendingInvite).toBeNull();
    expect(store().availableClassSession).toMatchObject({ sessionId: "s9", availability: "join" });
    expect(decisions()).toMatchObject({ s9: { kind: "declined", inviteRevision: 1 } });
  });
});

describe("the planned-lesson offer while offline", () => {
  beforeEach(() => {
    backend.rowsError = { message: "Failed to fetch", status: 0 };
    backend.online = false;
    fakeNative.planModel.enable();
  });

  it("offers a running lesson of a class without auto-join, and accepting it joins the planned lesson", async () => {
    useAppStore.setState({ classAutoJoin: { c1: false } });
    serviceJoins(lessonOf({}, { schedule_id: "r1", scheduled_start_at: at("10:00"), session_id: null }));
    await store().checkActiveSession();
    expect(store().pendingInvite).toMatchObject({
      participantId: "",
      participantState: "invited",
      sessionId: "",
      className: "3a Mathematik",
      teacherName: "Frau Keller",
      durationMinutes: 45,
      startedAt: at("10:00"),
      endsAt: at("10:45"),
      scheduleId: "r1",
      scheduledStartAt: at("10:00"),
    });
    expect(store().pendingInviteProfile?.name).toBe("Mathe-Prüfung");
    expect(store()._lastNotifiedInviteKey).toBe(occurrence("r1", "10:00"));

    await store().acceptInvite();
    expect(fakeNative.callsOf("lesson_join_planned")).toEqual([
      { student: STUDENT, lesson: { schedule_id: "r1", scheduled_start_at: at("10:00"), session_id: null } },
    ]);
    expect(store()).toMatchObject({ classState: "active", isLocked: true });
  });

  it("offers nothing for a class with auto-join on, and online nothing is offered from the plan", async () => {
    await store().checkActiveSession();
    expect(store().pendingInvite).toBeNull();
    backend.online = true;
    useAppStore.setState({ classAutoJoin: { c1: false } });
    await store().checkActiveSession();
    expect(store().pendingInvite).toBeNull();
  });
});

describe("answers to an invitation", () => {
  it("a failed accept puts the invitation back with its rules and says so", async () => {
    await check([row()]);
    fakeNative.setRejection("lesson_join", "Konto nicht angemeldet");
    await store().acceptInvite();
    expect(store()).toMatchObject({
      classState: "idle",
      pendingInvite: { sessionId: "s1" },
      pendingInviteProfile: { name: "Mathe-Prüfung" },
      sessionActionError: JOIN_FAILED_TEXT,
    });
  });

  it("declines a planned offer, a dismissed running session and an invitation, each its own way", async () => {
    // A planned offer: remembered under its occurrence, told to the service, nothing at the backend.
    useAppStore.setState({
      pendingInvite: classSession({
        participantId: "",
        sessionId: "",
        teacherName: null,
        startedAt: at("10:00"),
        endsAt: at("10:45"),
        scheduleId: "r1",
        scheduledStartAt: at("10:00"),
      }),
    });
    await store().declineInvite();
    expect(store()).toMatchObject({ pendingInvite: null, availableClassSession: null });
    expect(decisions()[occurrence("r1", "10:00")]).toMatchObject({ kind: "declined" });

    // A running session the student is part of: dismissed and offered to join again.
    await check([row({ role: "current", session_id: "s2" })]);
    expect(store().pendingInvite).toMatchObject({ sessionId: "s2", participantState: "active" });
    await store().declineInvite();
    expect(store()).toMatchObject({
      pendingInvite: null,
      _dismissedRemoteSessionId: "s2",
      availableClassSession: { sessionId: "s2", availability: "join" },
    });

    // An invitation: the backend row ends first; a failure keeps the invitation and says so.
    await check([row({ session_id: "s3", participant_id: "p3" })]);
    backend.declineError = { message: "offline", status: 0 };
    await store().declineInvite();
    expect(store()).toMatchObject({ pendingInvite: { sessionId: "s3" }, sessionActionError: DECLINE_FAILED_TEXT });
    backend.declineError = null;
    await store().declineInvite();
    expect(store()).toMatchObject({
      pendingInvite: null,
      sessionActionError: null,
      availableClassSession: { sessionId: "s3", availability: "join", participantState: "ended" },
    });
    expect(backend.answered).toEqual([
      { participantId: "p3", accept: false },
      { participantId: "p3", accept: false },
    ]);
    expect(fakeNative.callsOf("lesson_decision")).toEqual([
      {
        student: STUDENT,
        lesson: { schedule_id: "r1", scheduled_start_at: at("10:00"), session_id: null },
        decision: "declined",
        endsAt: at("10:45"),
        retract: false,
      },
      ...["s2", "s3"].map((id) => ({
        student: STUDENT,
        lesson: { schedule_id: null, scheduled_start_at: null, session_id: id },
        decision: "declined",
        endsAt: at("10:45"),
        retract: false,
      })),
    ]);
  });

  it("joining a session that ended says so and checks again", async () => {
    useAppStore.setState({
      availableClassSession: {
        ...classSession({ participantState: "ended", startedAt: at("10:00"), endsAt: at("10:45") }),
        availability: "rejoin",
      },
    });
    backend.rejoin = { ok: false, error: "session_ended" };
    await store().joinAvailableClassSession();
    expect(store()).toMatchObject({
      classState: "idle",
      availableClassSession: null,
      sessionActionPending: false,
      sessionActionError: SESSION_ENDED_TEXT,
    });
  });
});

describe("the service's lesson and leaving it", () => {
  it("leaving a live session offers it again as a rejoin", async () => {
    serviceJoins();
    await check([row()]);
    await store().acceptInvite();
    expect(store().classState).toBe("active");
    await store().leaveSession();
    expect(store()).toMatchObject({
      classState: "idle",
      isLocked: false,
      sessionActionPending: false,
      availableClassSession: { sessionId: "s1", availability: "rejoin" },
    });
    expect(decisions()).toMatchObject({ s1: { kind: "left" } });
    expect(uiLines()).toContain('[cleanupSession] called {"classState":"active","sessionId":"s1"}');
  });

  it("leaving a planned lesson without a live session remembers it and offers nothing", async () => {
    serviceJoins(lessonOf({}, { schedule_id: "r1", scheduled_start_at: at("10:00"), session_id: null }));
    await fakeNative.transport.invoke("lesson_join_planned", {});
    await store().syncLessonFromService();
    expect(store().classSession).toMatchObject({ sessionId: "", scheduleId: "r1" });
    await store().leaveSession();
    expect(store()).toMatchObject({ classState: "idle", availableClassSession: null });
    expect(decisions()).toMatchObject({ [occurrence("r1", "10:00")]: { kind: "left" } });
  });

  it("a rejected leave keeps the lesson and says so", async () => {
    serviceJoins();
    await check([row()]);
    await store().acceptInvite();
    fakeNative.setRejection("lesson_leave", "Background-Service nicht erreichbar.");
    await store().leaveSession();
    expect(store()).toMatchObject({
      classState: "active",
      isLocked: true,
      sessionActionPending: false,
      sessionActionError: LEAVE_FAILED_TEXT,
    });
    expect(uiLines()).toContain("[Lektion] Verlassen fehlgeschlagen: Background-Service nicht erreichbar.");
  });

  it("a lesson of another student counts as none: the class view is cleaned up", () => {
    useAppStore.setState({ activeTab: "school" });
    store().applyServiceLesson(lessonOf());
    expect(store()).toMatchObject({ classState: "active", isLocked: true, lockType: "timer", timeLeft: 15 * 60 });
    store().applyServiceLesson(lessonOf({ student: "u2" }));
    expect(store()).toMatchObject({
      classState: "idle",
      serviceLesson: null,
      classSession: null,
      isLocked: false,
      timeLeft: 0,
      activeTab: "dashboard",
    });
  });
});
