// The application store: one state object, its members owned slice by slice.
import { create } from "zustand";
import {
  classSessionInitial,
  createClassSessionSlice,
  resetClassSession,
  type ClassSessionActions,
  type ClassSessionState,
} from "./slices/classSession";
import {
  createExtensionSetupSlice,
  extensionSetupInitial,
  resetExtensionSetup,
  type ExtensionSetupActions,
  type ExtensionSetupState,
} from "./slices/extensionSetup";
import {
  createFocusSessionSlice,
  focusSessionInitial,
  resetFocusSession,
  type FocusSessionActions,
  type FocusSessionState,
} from "./slices/focusSession";
import {
  createNavigationSlice,
  navigationInitial,
  resetNavigation,
  type NavigationActions,
  type NavigationState,
} from "./slices/navigation";
import {
  createProfilesSlice,
  profilesInitial,
  resetProfiles,
  type ProfilesActions,
  type ProfilesState,
} from "./slices/profiles";
import {
  createProtectionSlice,
  protectionInitial,
  resetProtection,
  type ProtectionActions,
  type ProtectionSliceState,
} from "./slices/protection";
import {
  createRealtimeSlice,
  realtimeInitial,
  resetRealtime,
  type RealtimeActions,
  type RealtimeState,
} from "./slices/realtime";
import {
  createScheduleSlice,
  resetSchedule,
  scheduleInitial,
  type ScheduleActions,
  type ScheduleState,
} from "./slices/schedule";
import { createSchoolSlice, resetSchool, schoolInitial, type SchoolActions, type SchoolState } from "./slices/school";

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
    const state = get();
    // In this order: requests in flight and reminders, subscriptions and presence, the running session.
    set({
      ...resetSchedule(state),
      ...resetRealtime(state),
      ...resetFocusSession(state),
      ...resetNavigation(state),
      ...resetProfiles(state),
      ...resetClassSession(state),
      ...resetSchool(state),
      ...resetProtection(state),
      ...resetExtensionSetup(state),
    });
  },
}));
