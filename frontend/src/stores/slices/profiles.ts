// Profiles and installed apps. PLACEHOLDER: the profile storage work replaces these actions.
import type { DetectedApp } from "../../domain/service";
import type { FocusProfile } from "../../domain/types";
import { invoke } from "../../native/native";
import type { SliceCreator, SliceReset } from "../types";

export interface ProfilesState {
  profiles: FocusProfile[];
  profilesLoading: boolean;
  activeProfileId: string | null;
  detectedApps: DetectedApp[];
  detectedAppsLoading: boolean;
}

export interface ProfilesActions {
  setActiveProfileId: (id: string | null) => void;
  loadProfiles: () => Promise<void>;
  _adoptOwnProfiles: (userId: string, snapshot: unknown) => Promise<void>;
  _showOwnProfiles: (profiles: FocusProfile[]) => void;
  saveProfile: (profile: FocusProfile) => Promise<{ error?: string }>;
  deleteProfile: (id: string) => Promise<{ error?: string }>;
  loadDetectedApps: () => Promise<void>;
}

export const profilesInitial = (): ProfilesState => ({
  profiles: [],
  profilesLoading: false,
  activeProfileId: null,
  detectedApps: [],
  detectedAppsLoading: false,
});

// The installed apps belong to the device, not to the account.
export const resetProfiles: SliceReset<ProfilesState> = (state) => ({
  ...profilesInitial(),
  detectedApps: state.detectedApps,
  detectedAppsLoading: state.detectedAppsLoading,
});

export const createProfilesSlice: SliceCreator<ProfilesActions> = (set, get) => ({
  setActiveProfileId: (id) => set({ activeProfileId: id }),
  loadProfiles: () => get().refreshSnapshot(),
  _adoptOwnProfiles: async () => {},
  _showOwnProfiles: (profiles) => set({ profiles }),
  saveProfile: async () => ({}),
  deleteProfile: async () => ({}),
  loadDetectedApps: async () => {
    if (get().detectedAppsLoading) return;
    set({ detectedAppsLoading: true });
    try {
      set({ detectedApps: await invoke("get_installed_apps") });
    } catch (error) {
      console.warn("get_installed_apps failed:", error);
    } finally {
      set({ detectedAppsLoading: false });
    }
  },
});
