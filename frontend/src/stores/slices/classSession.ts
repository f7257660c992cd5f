// Class sessions and invitations. PLACEHOLDER apart from mirroring the service's lesson: the
// class-session work replaces these actions.
import type { LessonState } from "../../domain/service";
import type { AvailableClassSession, ClassSession, FocusProfile } from "../../domain/types";
import { errorText, invoke, uiLog } from "../../native/native";
import type { SliceCreator, SliceReset } from "../types";

export interface ClassSessionState {
  classState: "idle" | "active";
  classTimeLeft: number;
  classSession: ClassSession | null;
  classSessionProfile: FocusProfile | null;
  pendingInvite: ClassSession | null;
  pendingInviteProfile: FocusProfile | null;
  availableClassSession: AvailableClassSession | null;
  sessionActionPending: boolean;
  sessionActionError: string | null;
  serviceLesson: LessonState | null;
  _dismissedRemoteSessionId: string | null;
  _autoRefused: Set<string>;
  _lastNotifiedInviteKey: string | null;
}

export interface ClassSessionActions {
  checkActiveSession: () => Promise<void>;
  _offerPlannedLesson: () => Promise<void>;
  enforceSessionProfile: (auto: boolean) => Promise<boolean>;
  syncLessonFromService: () => Promise<void>;
  applyServiceLesson: (lesson: LessonState | null) => void;
  _confirmParticipation: () => Promise<void>;
  acceptInvite: () => Promise<void>;
  declineInvite: () => Promise<void>;
  joinAvailableClassSession: () => Promise<void>;
  clearSessionActionError: () => void;
  leaveSession: () => Promise<void>;
  cleanupSession: () => void;
}

export const classSessionInitial = (): ClassSessionState => ({
  classState: "idle",
  classTimeLeft: 0,
  classSession: null,
  classSessionProfile: null,
  pendingInvite: null,
  pendingInviteProfile: null,
  availableClassSession: null,
  sessionActionPending: false,
  sessionActionError: null,
  serviceLesson: null,
  _dismissedRemoteSessionId: null,
  _autoRefused: new Set(),
  _lastNotifiedInviteKey: null,
});

export const resetClassSession: SliceReset<ClassSessionState> = () => classSessionInitial();

export const createClassSessionSlice: SliceCreator<ClassSessionActions> = (set, get) => ({
  checkActiveSession: async () => {},
  _offerPlannedLesson: async () => {},
  enforceSessionProfile: async () => false,
  syncLessonFromService: async () => {
    try {
      get().applyServiceLesson(await invoke("get_lesson"));
    } catch (error) {
      uiLog(`[Lektion] Stand des Dienstes nicht lesbar: ${errorText(error)}`);
    }
  },
  applyServiceLesson: (lesson) => {
    const student = get()._autoJoinUserId;
    set({ serviceLesson: lesson && student !== null && lesson.student === student ? lesson : null });
  },
  _confirmParticipation: async () => {},
  acceptInvite: async () => {},
  declineInvite: async () => {},
  joinAvailableClassSession: async () => {},
  clearSessionActionError: () => set({ sessionActionError: null }),
  leaveSession: async () => {},
  cleanupSession: () => {
    set({ classState: "idle", classSession: null, classSessionProfile: null });
    get().returnToDashboard();
  },
});
