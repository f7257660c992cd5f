// The student's plan as the service keeps it, the week's lessons, the decisions the service holds (auto-join per
// class, skipped lessons) and the reminders before planned lessons.
import { accountPage } from "../../auth/account";
import { environment } from "../../backend/client";
import type { StudentSnapshot } from "../../domain/service";
import type { ScheduleOccurrence } from "../../domain/types";
import { forgetOlderSettings, markNotified, readLessonMemory, wasNotified } from "../../features/schedule/lessonMemory";
import { timeLabel } from "../../features/schedule/labels";
import {
  autoJoinOn,
  joinedClassesOf,
  keyOfLessonRef,
  keyOfOccurrence,
  lessonRefOfKey,
  scheduleOccurrences,
} from "../../features/schedule/occurrences";
import {
  REMINDER_LEAD_MS,
  REMINDER_LOOK_AHEAD_MS,
  REMINDER_LOOK_BACK_MS,
  REMINDER_RETRY_MS,
  cancelLessonReminders,
  cancelReminder,
  notePlannedEnds,
  planReminders,
  plannedEnd,
  setReminderTimer,
  type ReminderCandidate,
} from "../../features/schedule/reminders";
import { errorText, invoke, uiLog } from "../../native/native";
import { lessonRemindersOn } from "../notificationChoices";
import type { GetState, SetState, SliceCreator, SliceReset } from "../types";

export const SCHEDULE_UNAVAILABLE = "Zeitplan nicht verfügbar.";
export const NO_PLAN = "Kein Plan";
const DAY_MS = 86_400_000;

export interface ScheduleState {
  /** The student whose data the store holds; actions that wait drop their result when it changed. */
  _autoJoinUserId: string | null;
  snapshot: StudentSnapshot | null;
  snapshotFetchedAt: string | null;
  snapshotError: boolean;
  snapshotLoading: boolean;
  _snapshotVersion: number;
  classAutoJoin: Record<string, boolean>;
  scheduleOccurrences: ScheduleOccurrence[];
  scheduleLoading: boolean;
  scheduleError: string | null;
  skippedScheduleKeys: Set<string>;
  _scheduleRequestVersion: number;
  _upcomingRequestVersion: number;
  _scheduleRange: { from: string; until: string } | null;
}

export interface ScheduleActions {
  restoreSnapshot: (studentId: string) => Promise<void>;
  refreshSnapshot: () => Promise<void>;
  setClassAutoJoin: (classId: string, enabled: boolean) => Promise<void>;
  loadDecisions: () => Promise<void>;
  loadScheduleRange: (from: string, until: string) => Promise<void>;
  refreshScheduleData: () => Promise<void>;
  refreshUpcomingClassSessions: () => Promise<void>;
  setScheduleOccurrenceSkipped: (key: string, skipped: boolean) => Promise<void>;
}

export const scheduleInitial = (): ScheduleState => ({
  _autoJoinUserId: null,
  snapshot: null,
  snapshotFetchedAt: null,
  snapshotError: false,
  snapshotLoading: false,
  _snapshotVersion: 0,
  classAutoJoin: {},
  scheduleOccurrences: [],
  scheduleLoading: false,
  scheduleError: null,
  skippedScheduleKeys: new Set(),
  _scheduleRequestVersion: 0,
  _upcomingRequestVersion: 0,
  _scheduleRange: null,
});

/** The plan refresh in flight: one per student, and at most one more pass however many calls come meanwhile. */
interface PlanRefresh {
  student: string;
  again: boolean;
  done: Promise<void>;
}

let planRefresh: PlanRefresh | null = null;

/** Forgets a plan refresh in flight, so its answer is not used. */
function forgetPlanRefresh(): void {
  planRefresh = null;
}

export const resetSchedule: SliceReset<ScheduleState> = (state) => {
  forgetPlanRefresh();
  cancelLessonReminders();
  // The request counters go up rather than back, so answers still on their way are dropped.
  return {
    ...scheduleInitial(),
    _snapshotVersion: state._snapshotVersion + 1,
    _scheduleRequestVersion: state._scheduleRequestVersion + 1,
    _upcomingRequestVersion: state._upcomingRequestVersion + 1,
  };
};

const withAutoJoin = (occurrences: ScheduleOccurrence[], autoJoin: Record<string, boolean>) =>
  occurrences.map((o) => {
    const on = autoJoinOn(autoJoin, o.classId);
    return o.autoJoinEnabled === on ? o : { ...o, autoJoinEnabled: on };
  });

/** Moves older local auto-join and skip settings to the service; they stay until the service took all of them. */
async function moveOlderSettings(student: string): Promise<void> {
  const { classes, skipped } = readLessonMemory(student);
  const skips = Object.entries(skipped);
  if (Object.keys(classes).length === 0 && skips.length === 0) return;
  if (Object.keys(classes).length > 0) {
    await invoke("lesson_settings", { student, autoJoin: classes, signedIn: null });
  }
  for (const [key, expiry] of skips) {
    const lesson = lessonRefOfKey(key);
    if (!lesson) continue;
    await invoke("lesson_decision", {
      student,
      lesson,
      decision: "skipped",
      endsAt: new Date(expiry).toISOString(),
      retract: false,
    });
  }
  forgetOlderSettings(student);
}

/** Runs one refresh of the plan; `run` stops being current when the store resets or another student's starts. */
async function refreshPass(run: PlanRefresh, set: SetState, get: GetState): Promise<void> {
  const { student } = run;
  const current = () => planRefresh === run && get()._autoJoinUserId === student;
  const pending = accountPage.pendingDeviceRegistration;
  if (pending && pending.userId === student) await pending.done.catch(() => {});
  if (!current()) return;
  run.again = false;
  const seen = get()._snapshotVersion;
  let own = seen;
  set({ snapshotLoading: true, ...(get().snapshot === null ? { profilesLoading: true } : {}) });
  try {
    const reply = await invoke("get_plan", { student, refresh: true });
    if (reply.error || !reply.snapshot) throw reply.error || NO_PLAN;
    const plan = reply.snapshot;
    if (!current() || get()._snapshotVersion !== seen) return;
    own = seen + 1;
    set({
      snapshot: plan,
      snapshotFetchedAt: new Date().toISOString(),
      snapshotError: false,
      _snapshotVersion: own,
      joinedClasses: joinedClassesOf(plan),
    });
    await get().loadDecisions();
    if (!current()) return;
    await get()._adoptOwnProfiles(student, plan);
  } catch (error) {
    console.warn("Snapshot refresh failed:", error);
    if (current() && get()._snapshotVersion === seen) set({ snapshotError: true });
  } finally {
    const version = get()._snapshotVersion;
    if (current() && (version === own || version === seen)) {
      set({ snapshotLoading: false, profilesLoading: false });
      const range = get()._scheduleRange;
      if (range) void get().loadScheduleRange(range.from, range.until);
      void get().refreshUpcomingClassSessions();
    }
  }
}

export const createScheduleSlice: SliceCreator<ScheduleActions> = (set, get) => {
  const reloadRange = () => {
    const range = get()._scheduleRange;
    if (range) void get().loadScheduleRange(range.from, range.until);
  };

  /** A reminder's moment: everything is checked again, since much may have changed since it was planned. */
  async function remind(student: string, lesson: ReminderCandidate): Promise<void> {
    const s = get();
    const rule = s.snapshot?.schedules.find((r) => r.id === lesson.scheduleId && r.class_id === lesson.classId);
    if (s._autoJoinUserId !== student || !rule || lesson.start <= Date.now()) return;
    if (!autoJoinOn(s.classAutoJoin, lesson.classId)) return;
    if (s.skippedScheduleKeys.has(lesson.key) || wasNotified(student, lesson.key)) return;
    const className = s.snapshot?.classes.find((c) => c.id === lesson.classId)?.name ?? "Kurs";
    try {
      await invoke("notify_upcoming_teacher_session", {
        occurrenceKey: lesson.key,
        className,
        startsAtLabel: timeLabel(lesson.start),
      });
      markNotified(student, lesson.key, lesson.end);
    } catch (error) {
      console.warn("Actionable notification failed:", error);
      if (lesson.start > Date.now()) {
        setReminderTimer(lesson.key, REMINDER_RETRY_MS, () => void get().refreshUpcomingClassSessions());
      }
    }
  }

  return {
    restoreSnapshot: async (studentId) => {
      const version = get()._snapshotVersion;
      const current = () => get()._snapshotVersion === version && get()._autoJoinUserId === studentId;
      set({ _autoJoinUserId: studentId, snapshotLoading: true });
      invoke("remove_student_snapshot", { environment: environment(), userId: studentId }).catch(() => {});
      try {
        await get().loadDecisions();
        const { snapshot: plan } = await invoke("get_plan", { student: studentId, refresh: false });
        if (!current()) return;
        await get()._adoptOwnProfiles(studentId, plan);
        if (!current() || !plan) return;
        set({ snapshot: plan, snapshotFetchedAt: plan.generated_at, joinedClasses: joinedClassesOf(plan) });
        reloadRange();
        void get().refreshUpcomingClassSessions();
      } catch (error) {
        console.warn("Offline cache unavailable:", error);
      } finally {
        if (current()) set({ snapshotLoading: false });
      }
    },

    refreshSnapshot: () => {
      const student = get()._autoJoinUserId;
      if (!student) return Promise.resolve();
      if (planRefresh && planRefresh.student === student) {
        planRefresh.again = true;
        return planRefresh.done;
      }
      const run: PlanRefresh = { student, again: false, done: Promise.resolve() };
      planRefresh = run;
      run.done = (async () => {
        try {
          do await refreshPass(run, set, get);
          while (run.again && planRefresh === run && get()._autoJoinUserId === student);
        } finally {
          if (planRefresh === run) planRefresh = null;
        }
      })();
      return run.done;
    },

    loadDecisions: async () => {
      const student = get()._autoJoinUserId;
      if (!student) return;
      try {
        await moveOlderSettings(student);
        const decisions = await invoke("get_decisions", { student });
        if (get()._autoJoinUserId !== student) return;
        const skipped = new Set(decisions.skipped.flatMap((ref) => keyOfLessonRef(ref) ?? []));
        set((s) => ({
          classAutoJoin: decisions.auto_join,
          skippedScheduleKeys: skipped,
          scheduleOccurrences: withAutoJoin(s.scheduleOccurrences, decisions.auto_join),
        }));
      } catch (error) {
        uiLog(`[Entscheide] Stand des Dienstes nicht lesbar: ${errorText(error)}`);
      }
    },

    setClassAutoJoin: async (classId, enabled) => {
      const student = get()._autoJoinUserId;
      if (!student) return;
      invoke("lesson_settings", { student, autoJoin: { [classId]: enabled }, signedIn: null }).catch(async (error) => {
        uiLog(`[Entscheide] Auto-Join nicht gespeichert: ${errorText(error)}`);
        if (get()._autoJoinUserId !== student) return;
        await get().loadDecisions();
        await get().refreshUpcomingClassSessions();
      });
      set((s) => {
        const classAutoJoin = { ...s.classAutoJoin, [classId]: enabled };
        return { classAutoJoin, scheduleOccurrences: withAutoJoin(s.scheduleOccurrences, classAutoJoin) };
      });
      await get().refreshUpcomingClassSessions();
    },

    setScheduleOccurrenceSkipped: async (key, skip) => {
      const student = get()._autoJoinUserId;
      const lesson = lessonRefOfKey(key);
      if (!student || !lesson) return;
      const start = Date.parse(lesson.scheduled_start_at!);
      if (!Number.isFinite(start) || start <= Date.now()) return;
      const endsAt =
        get().scheduleOccurrences.find((o) => keyOfOccurrence(o) === key)?.scheduledEndAt ??
        plannedEnd(key) ??
        new Date(start + DAY_MS).toISOString();
      invoke("lesson_decision", { student, lesson, decision: "skipped", endsAt, retract: !skip }).catch(
        async (error) => {
          uiLog(`[Entscheide] Überspringen nicht gespeichert: ${errorText(error)}`);
          if (get()._autoJoinUserId !== student) return;
          await get().loadDecisions();
          await get().refreshUpcomingClassSessions();
        },
      );
      if (skip) cancelReminder(key);
      set((s) => {
        const keys = new Set(s.skippedScheduleKeys);
        if (skip) keys.add(key);
        else keys.delete(key);
        return { skippedScheduleKeys: keys };
      });
      await get().refreshUpcomingClassSessions();
    },

    loadScheduleRange: async (from, until) => {
      const request = get()._scheduleRequestVersion + 1;
      const { snapshot: plan, _autoJoinUserId: student } = get();
      set({
        _scheduleRequestVersion: request,
        _scheduleRange: { from, until },
        scheduleLoading: plan !== null,
        scheduleError: null,
      });
      if (!plan || !student) {
        set({ scheduleOccurrences: [], scheduleLoading: false });
        return;
      }
      try {
        const lessons = await invoke("project_class_schedule", { snapshot: plan, from, until });
        const s = get();
        if (s._scheduleRequestVersion !== request || s.snapshot !== plan || s._autoJoinUserId !== student) return;
        set({ scheduleOccurrences: scheduleOccurrences(lessons, plan, s.classAutoJoin), scheduleLoading: false });
      } catch (error) {
        if (get()._scheduleRequestVersion !== request) return;
        console.warn("Local calendar calculation failed:", error);
        set({ scheduleLoading: false, scheduleError: SCHEDULE_UNAVAILABLE });
      }
    },

    refreshScheduleData: () => get().refreshSnapshot(),

    refreshUpcomingClassSessions: async () => {
      const request = get()._upcomingRequestVersion + 1;
      set({ _upcomingRequestVersion: request });
      const { snapshot: plan, _autoJoinUserId: student } = get();
      if (!plan || !student) {
        cancelLessonReminders();
        return;
      }
      const asked = Date.now();
      let lessons;
      try {
        lessons = await invoke("project_class_schedule", {
          snapshot: plan,
          from: new Date(asked - REMINDER_LOOK_BACK_MS).toISOString(),
          until: new Date(asked + REMINDER_LOOK_AHEAD_MS).toISOString(),
        });
      } catch (error) {
        console.warn("Upcoming calendar calculation failed:", error);
        return;
      }
      const s = get();
      if (s._upcomingRequestVersion !== request || s.snapshot !== plan || s._autoJoinUserId !== student) return;
      cancelLessonReminders();
      if (!lessonRemindersOn()) return;
      const now = Date.now();
      const notified = readLessonMemory(student, now).notified;
      const { ends, reminders } = planReminders(lessons, {
        now,
        autoJoin: s.classAutoJoin,
        isSkipped: (key) => s.skippedScheduleKeys.has(key),
        wasNotified: (key) => key in notified,
      });
      notePlannedEnds(ends);
      for (const lesson of reminders) {
        setReminderTimer(lesson.key, lesson.start - REMINDER_LEAD_MS - now, () => void remind(student, lesson));
      }
    },
  };
};
