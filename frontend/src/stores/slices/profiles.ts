// Profiles and installed apps: the student's profile list in the desktop app's per-user store, the selection, and
// the programs this device has.
import { environment } from "../../backend/client";
import { loadProfileSelection, saveProfileSelection } from "../../backend/offlineCache";
import { deleteDesktopProfiles } from "../../backend/services";
import type { DetectedApp, StudentSnapshot } from "../../domain/service";
import type { FocusProfile } from "../../domain/types";
import { defaultProfiles, profileFromPlan, readStoredProfiles } from "../../features/profiles/profileRecords";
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
  _adoptOwnProfiles: (userId: string, snapshot: StudentSnapshot | null) => Promise<void>;
  _showOwnProfiles: (userId: string, profiles: FocusProfile[], preferId: string | null) => void;
  /** True when the profile was stored for the student who is still signed in. */
  saveProfile: (profile: FocusProfile) => Promise<boolean>;
  /** True when the profile was removed for the student who is still signed in. */
  deleteProfile: (id: string) => Promise<boolean>;
  loadDetectedApps: (force?: boolean) => Promise<void>;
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

const readOwnProfiles = (userId: string) => invoke("read_own_profiles", { environment: environment(), userId });
const writeOwnProfiles = (userId: string, profiles: unknown[]) =>
  invoke("write_own_profiles", { environment: environment(), userId, profiles });

const hasId = (entry: unknown, id: string) =>
  typeof entry === "object" && entry !== null && (entry as { id?: unknown }).id === id;

export const createProfilesSlice: SliceCreator<ProfilesActions> = (set, get) => {
  // Adoption, saving and deleting read and write one file: each waits for the one before it.
  let queue: Promise<unknown> = Promise.resolve();
  function enqueue<T>(work: () => Promise<T>): Promise<T> {
    const run = queue.then(work, work);
    queue = run.catch(() => {});
    return run;
  }

  const studentStillIs = (userId: string) => get()._autoJoinUserId === userId;

  return {
    setActiveProfileId: (id) => {
      set({ activeProfileId: id });
      const userId = get()._autoJoinUserId;
      if (userId) saveProfileSelection(userId, id);
    },

    loadProfiles: () => get().refreshSnapshot(),

    _adoptOwnProfiles: (userId, snapshot) =>
      enqueue(async () => {
        const planProfiles = snapshot?.student_profiles ?? [];
        try {
          let stored = await readOwnProfiles(userId);
          if (stored === null) {
            if (!snapshot) return;
            stored = planProfiles.length > 0 ? planProfiles.map(profileFromPlan) : defaultProfiles();
            await writeOwnProfiles(userId, stored);
          }
          get()._showOwnProfiles(userId, readStoredProfiles(stored), null);
        } catch (error) {
          console.warn("Own profiles unavailable:", error);
          return;
        }
        // The older profiles now live on the device; the backend's copies go, and are tried again next time.
        if (planProfiles.length > 0) {
          void deleteDesktopProfiles(userId).then(
            ({ error }) => {
              if (error) console.warn("Server profiles not removed:", error.message);
            },
            (error) => console.warn("Server profiles not removed:", error),
          );
        }
      }),

    _showOwnProfiles: (userId, profiles, preferId) => {
      if (!studentStillIs(userId)) return;
      const wanted = preferId ?? get().activeProfileId ?? loadProfileSelection(userId);
      const selected = profiles.some((p) => p.id === wanted) ? wanted : (profiles[0]?.id ?? null);
      set({ profiles, activeProfileId: selected });
      saveProfileSelection(userId, selected);
    },

    saveProfile: (profile) =>
      enqueue(async () => {
        const userId = get()._autoJoinUserId;
        if (!userId) return false;
        try {
          const stored = await readOwnProfiles(userId);
          if (stored === null) return false;
          const index = stored.findIndex((entry) => hasId(entry, profile.id));
          const list = index < 0 ? [...stored, profile] : stored.map((entry, i) => (i === index ? profile : entry));
          await writeOwnProfiles(userId, list);
          get()._showOwnProfiles(userId, readStoredProfiles(list), index < 0 ? profile.id : null);
          return studentStillIs(userId);
        } catch (error) {
          console.error("Failed to save profile:", error);
          return false;
        }
      }),

    deleteProfile: (id) =>
      enqueue(async () => {
        const userId = get()._autoJoinUserId;
        if (!userId) return false;
        try {
          const stored = await readOwnProfiles(userId);
          if (stored === null || !stored.some((entry) => hasId(entry, id))) return false;
          const list = stored.filter((entry) => !hasId(entry, id));
          await writeOwnProfiles(userId, list);
          get()._showOwnProfiles(userId, readStoredProfiles(list), null);
          return studentStillIs(userId);
        } catch (error) {
          console.error("Failed to delete profile:", error);
          return false;
        }
      }),

    loadDetectedApps: async (force = false) => {
      const { detectedApps, detectedAppsLoading } = get();
      if (detectedAppsLoading || (!force && detectedApps.length > 0)) return;
      set({ detectedAppsLoading: true });
      try {
        set({ detectedApps: await invoke("get_installed_apps") });
      } catch (error) {
        console.error("Failed to load detected apps:", error);
      } finally {
        set({ detectedAppsLoading: false });
      }
    },
  };
};
