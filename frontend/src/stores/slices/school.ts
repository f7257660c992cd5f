// Class membership: joining by the teacher's code and leaving a class. The list itself is the plan's (see the
// schedule slice), refreshed after every change.
import { track } from "../../analytics/analytics";
import { AnalyticsEvent } from "../../analytics/events";
import { NO_ANSWER, joinClassByCode, leaveClass, type BackendError } from "../../backend/services";
import type { JoinedClass } from "../../domain/types";
import { withoutClass } from "../../features/schedule/occurrences";
import { cancelLessonReminders } from "../../features/schedule/reminders";
import type { SliceCreator, SliceReset } from "../types";

/** "refused": the backend turned the code down; "unreachable": no answer came, or the backend failed. */
export type JoinOutcome = "joined" | "refused" | "unreachable";

export interface SchoolState {
  joinedClasses: JoinedClass[];
}

export interface SchoolActions {
  loadJoinedClasses: () => Promise<void>;
  joinClassByCode: (code: string) => Promise<JoinOutcome>;
  /** True when the backend removed the membership of the student who is still signed in. */
  leaveClass: (classId: string) => Promise<boolean>;
}

export const schoolInitial = (): SchoolState => ({ joinedClasses: [] });

// Kept across a change of account; the next account's plan replaces the list.
export const resetSchool: SliceReset<SchoolState> = (state) => ({ joinedClasses: state.joinedClasses });

const SERVER_FAILURE = 500;

function joinFailure(error: BackendError): JoinOutcome {
  return error.status === NO_ANSWER || error.status >= SERVER_FAILURE ? "unreachable" : "refused";
}

const sessionIds = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((id): id is string => typeof id === "string") : [];

export const createSchoolSlice: SliceCreator<SchoolActions> = (set, get) => ({
  loadJoinedClasses: () => get().refreshSnapshot(),

  joinClassByCode: async (code) => {
    const first = get().joinedClasses.length === 0;
    try {
      const { error } = await joinClassByCode(code);
      if (error) return joinFailure(error);
    } catch (error) {
      console.warn("joinClassByCode:", error);
      return "unreachable";
    }
    track(AnalyticsEvent.ClassJoined, { is_first_class: first });
    await get().loadJoinedClasses();
    return "joined";
  },

  leaveClass: async (classId) => {
    const student = get()._autoJoinUserId;
    if (!student) return false;
    try {
      const { data, error } = await leaveClass(classId);
      if (error || get()._autoJoinUserId !== student) return false;
      // The class goes at once; the refresh below only confirms it.
      set((s) => ({
        joinedClasses: s.joinedClasses.filter((c) => c.id !== classId),
        scheduleOccurrences: s.scheduleOccurrences.filter((o) => o.classId !== classId),
        snapshot: s.snapshot ? withoutClass(s.snapshot, classId) : null,
        _snapshotVersion: s._snapshotVersion + 1,
      }));
      cancelLessonReminders();
      void get().refreshUpcomingClassSessions();
      const { classState, classSession } = get();
      if (
        classState === "active" &&
        classSession &&
        sessionIds(data?.ended_sessions).includes(classSession.sessionId)
      ) {
        track(AnalyticsEvent.ClassSessionLeft);
        get().cleanupSession();
      }
      void get().loadJoinedClasses();
      return true;
    } catch (error) {
      console.warn("leaveClass:", error);
      return false;
    }
  },
});
