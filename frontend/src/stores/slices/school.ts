// Class membership. PLACEHOLDER: the school-portal work replaces these actions.
import type { JoinedClass } from "../../domain/types";
import type { SliceCreator, SliceReset } from "../types";

export interface SchoolState {
  joinedClasses: JoinedClass[];
}

export interface SchoolActions {
  loadJoinedClasses: () => Promise<void>;
  joinClassByCode: (code: string) => Promise<{ error?: string }>;
  leaveClass: (classId: string) => Promise<{ error?: string }>;
}

export const schoolInitial = (): SchoolState => ({ joinedClasses: [] });

// Kept across a change of account; the next account's plan replaces the list.
export const resetSchool: SliceReset<SchoolState> = (state) => ({ joinedClasses: state.joinedClasses });

export const createSchoolSlice: SliceCreator<SchoolActions> = (_set, get) => ({
  loadJoinedClasses: () => get().refreshSnapshot(),
  joinClassByCode: async () => ({}),
  leaveClass: async () => ({}),
});
