// Tabs, the profile editor and the guard against leaving unsaved profile edits.
import type { Tab } from "../../domain/types";
import type { SliceCreator, SliceReset } from "../types";

export interface ProfileEditorState {
  profileId: string | null;
  dirty: boolean;
}

export interface NavigationState {
  activeTab: Tab;
  profileEditor: ProfileEditorState | null;
  pendingTab: Tab | null;
}

export interface NavigationActions {
  setActiveTab: (tab: Tab) => void;
  openProfileEditor: (profileId: string | null) => void;
  closeProfileEditor: () => void;
  setProfileEditorDirty: (dirty: boolean) => void;
  confirmLeave: () => void;
  cancelLeave: () => void;
  /** Shows the dashboard and closes the editor without asking about unsaved edits. */
  returnToDashboard: () => void;
}

export const navigationInitial = (): NavigationState => ({
  activeTab: "dashboard",
  profileEditor: null,
  pendingTab: null,
});

export const resetNavigation: SliceReset<NavigationState> = () => navigationInitial();

export const createNavigationSlice: SliceCreator<NavigationActions> = (set, get) => ({
  setActiveTab: (tab) => {
    if (get().profileEditor?.dirty) {
      set({ pendingTab: tab });
      return;
    }
    set({ activeTab: tab, profileEditor: null });
  },
  openProfileEditor: (profileId) => set({ profileEditor: { profileId, dirty: false } }),
  closeProfileEditor: () => set({ profileEditor: null }),
  setProfileEditorDirty: (dirty) => {
    const editor = get().profileEditor;
    if (!editor || editor.dirty === dirty) return;
    set({ profileEditor: { ...editor, dirty } });
  },
  confirmLeave: () => {
    const pending = get().pendingTab;
    if (pending === null) return;
    set({ activeTab: pending, profileEditor: null, pendingTab: null });
  },
  cancelLeave: () => set({ pendingTab: null }),
  returnToDashboard: () => set({ activeTab: "dashboard", profileEditor: null, pendingTab: null }),
});
