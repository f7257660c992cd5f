// Plan, decisions and schedule. PLACEHOLDER apart from taking the student over: the schedule work
// replaces these actions and fills the two hooks that `resetSchedule` calls.
import type { StudentSnapshot } from "../../domain/service";
import type { ScheduleOccurrence } from "../../domain/types";
import type { SliceCreator, SliceReset } from "../types";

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

/** Forgets a plan refresh in flight, so its answer is not used. */
function forgetPlanRefresh(): void {}

/** Cancels every lesson-reminder timer. */
function cancelLessonReminders(): void {}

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

export const createScheduleSlice: SliceCreator<ScheduleActions> = (set, get) => ({
  restoreSnapshot: async (studentId) => set({ _autoJoinUserId: studentId }),
  refreshSnapshot: async () => {},
  setClassAutoJoin: async (classId, enabled) => set({ classAutoJoin: { ...get().classAutoJoin, [classId]: enabled } }),
  loadDecisions: async () => {},
  loadScheduleRange: async (from, until) => set({ _scheduleRange: { from, until } }),
  refreshScheduleData: () => get().refreshSnapshot(),
  refreshUpcomingClassSessions: async () => {},
  setScheduleOccurrenceSkipped: async (key, skipped) => {
    const keys = new Set(get().skippedScheduleKeys);
    if (skipped) keys.add(key);
    else keys.delete(key);
    set({ skippedScheduleKeys: keys });
  },
});
