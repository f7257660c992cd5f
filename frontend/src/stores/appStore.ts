// The application store: one state object, its members owned slice by slice.
import { create } from "zustand";
import { invoke } from "../native/native";
import {
  createClassSessionSlice,
  classSessionInitial,
  type ClassSessionActions,
  type ClassSessionState,
} from "./slices/classSession";
import {
  createExtensionSetupSlice,
  extensionSetupInitial,
  type ExtensionSetupActions,
  type ExtensionSetupState,
} from "./slices/extensionSetup";
import {
  createFocusSessionSlice,
  FOCUS_SESSION_KEY,
  focusSessionInitial,
  type FocusSessionActions,
  type FocusSessionState,
} from "./slices/focusSession";
import {
  createNavigationSlice,
  navigationInitial,
  type NavigationActions,
  type NavigationState,
} from "./slices/navigation";
import { createProfilesSlice, profilesInitial, type ProfilesActions, type ProfilesState } from "./slices/profiles";
import {
  createProtectionSlice,
  protectionInitial,
  type ProtectionActions,
  type ProtectionSliceState,
} from "./slices/protection";
import {
  createRealtimeSlice,
  leavePresence,
  realtimeInitial,
  type RealtimeActions,
  type RealtimeState,
} from "./slices/realtime";
import {
  cancelLessonReminders,
  createScheduleSlice,
  forgetPlanRefresh,
  scheduleInitial,
  type ScheduleActions,
  type ScheduleState,
} from "./slices/schedule";
import { createSchoolSlice, schoolInitial, type SchoolActions, type SchoolState } from "./slices/school";

export type AppData = NavigationState &
  ProfilesState &
  FocusSessionState &
  ClassSessionState &
  RealtimeState &
  ScheduleState &
  SchoolState &
  ProtectionSliceState &
  ExtensionSetupState;

export type AppState = AppData &
  NavigationActions &
  ProfilesActions &
  FocusSessionActions &
  ClassSessionActions &
  RealtimeActions &
  ScheduleActions &
  SchoolActions &
  ProtectionActions &
  ExtensionSetupActions & { reset: () => void };

export function appInitial(): AppData {
  return {
    ...navigationInitial(),
    ...profilesInitial(),
    ...focusSessionInitial(),
    ...classSessionInitial(),
    ...realtimeInitial(),
    ...scheduleInitial(),
    ...schoolInitial(),
    ...protectionInitial(),
    ...extensionSetupInitial(),
  };
}

/** Members that outlive a change of account. */
const KEPT_ON_RESET = [
  "joinedClasses",
  "detectedApps",
  "detectedAppsLoading",
  "protectionHealth",
  "_healFailureCount",
  "_resumedAt",
  "extSetupOpen",
  "extSetupDismissed",
  "extSetupAuto",
  "_subscriptionVersion",
] as const satisfies readonly (keyof AppData)[];

export const useAppStore = create<AppState>()((set, get) => ({
  ...appInitial(),
  ...createNavigationSlice(set, get),
  ...createProfilesSlice(set, get),
  ...createFocusSessionSlice(set, get),
  ...createClassSessionSlice(set, get),
  ...createRealtimeSlice(set, get),
  ...createScheduleSlice(set, get),
  ...createSchoolSlice(set, get),
  ...createProtectionSlice(set, get),
  ...createExtensionSetupSlice(set, get),
  reset: () => {
    forgetPlanRefresh();
    set((s) => ({
      _snapshotVersion: s._snapshotVersion + 1,
      _scheduleRequestVersion: s._scheduleRequestVersion + 1,
      _upcomingRequestVersion: s._upcomingRequestVersion + 1,
    }));
    cancelLessonReminders();
    get().unsubscribeFromSessions();
    set(leavePresence(get()));
    invoke("end_session").catch(() => {});
    try {
      localStorage.removeItem(FOCUS_SESSION_KEY);
    } catch {
      // Nothing to clean up when storage is unavailable.
    }
    const current = get();
    const kept: Partial<AppData> = {};
    for (const key of KEPT_ON_RESET) (kept as Record<string, unknown>)[key] = current[key];
    set({
      ...appInitial(),
      ...kept,
      _sessionChannels: current._sessionChannels,
      _heartbeatInterval: current._heartbeatInterval,
      _snapshotVersion: current._snapshotVersion,
      _scheduleRequestVersion: current._scheduleRequestVersion,
      _upcomingRequestVersion: current._upcomingRequestVersion,
    });
  },
}));
