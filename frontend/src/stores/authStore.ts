// The sign-in state of the page.
import { create } from "zustand";
import { identifyStudent, resetAnalytics, track } from "../analytics/analytics";
import { AnalyticsEvent } from "../analytics/events";
import {
  accountPage,
  claimStudentRoleOnce,
  clearAccountState,
  listenForAuthCallbacks,
  reportSignedIn,
  takePendingSignup,
} from "../auth/account";
import { requestAccountDeletion, DELETE_FAILED } from "../auth/accountDeletion";
import { needsProfileNameNow, saveProfileNames } from "../auth/nameGate";
import * as roads from "../auth/signInRoads";
import type { EmailLogin, SignInResult } from "../auth/signInRoads";
import {
  onAuthStateChange,
  signedOutSincePageLoad,
  signOutLocally,
  storedSession,
  type AuthChangeEvent,
  type Session,
} from "../backend/auth";
import { loadKnownAccount, saveKnownAccount, type KnownAccount } from "../backend/offlineCache";
import { useAppStore } from "./appStore";

/** The user record as the front end reads it; from a session or from the offline account cache. */
export type AuthUser = KnownAccount;

export type { SignInResult };

export interface AuthState {
  session: Session | null;
  user: AuthUser | null;
  initialized: boolean;
  needsProfileName: boolean;
  /** The session ended without the student leaving (expired or revoked); the sign-in screen says so until the next sign-in. */
  sessionExpired: boolean;
  initializeAuth: () => void;
  signInWithProvider: (provider: "google" | "azure") => Promise<SignInResult>;
  signInDemo: (email: string, password: string) => Promise<SignInResult>;
  sendEmailOtp: (req: roads.CodeRequest) => Promise<SignInResult>;
  verifyEmailOtp: (email: string, code: string) => Promise<SignInResult>;
  lookupEmailLogin: (email: string) => Promise<EmailLogin | null>;
  refreshNameGate: () => Promise<void>;
  saveProfileName: (firstName: string, lastName: string) => Promise<{ error?: string }>;
  signOut: () => Promise<void>;
  deleteAccount: () => Promise<{ success: boolean; error?: string }>;
}

let initializeStarted = false;
// Set while this page's own sign-out or deletion ends the session, so its notification is no expiry.
let leaving = false;

function userOf(session: Session): AuthUser {
  const u = session.user;
  return {
    id: u.id,
    email: u.email,
    created_at: u.created_at,
    app_metadata: u.app_metadata ?? {},
    user_metadata: u.user_metadata ?? {},
  };
}

export const useAuthStore = create<AuthState>()((set, get) => {
  function sessionEnded(): void {
    const userId = get().user?.id ?? null;
    // A sign-out or deletion of this page has already cleaned up after its account.
    clearAccountState(leaving ? null : userId);
    const expired = !leaving && userId !== null;
    set({ session: null, user: null, needsProfileName: false, ...(expired ? { sessionExpired: true } : {}) });
    resetAnalytics();
  }

  function onAuthChange(event: AuthChangeEvent, session: Session | null): void {
    if (event === "SIGNED_OUT") {
      sessionEnded();
      return;
    }
    if (!session?.user) {
      // The client may have refused the stored session (a revoked one) before this page listened; an offline
      // start keeps the known account.
      if (event === "INITIAL_SESSION" && get().user !== null && signedOutSincePageLoad()) sessionEnded();
      else set({ session: null });
      return;
    }
    const user = userOf(session);
    if (event === "INITIAL_SESSION" || event === "SIGNED_IN") {
      void reportSignedIn(user.id, session).then(() => useAppStore.getState().refreshScheduleData());
    }
    if (get().user?.id !== user.id) {
      accountPage.accountGeneration += 1;
      // Only another account's state needs clearing: a page that holds none would end the session the restore
      // is about to find (a reset sends end_session).
      if (get().user !== null || useAppStore.getState()._autoJoinUserId !== null) useAppStore.getState().reset();
      set({ needsProfileName: false });
      void useAppStore.getState().restoreSnapshot(user.id);
    }
    set({ session, user, sessionExpired: false });
    setTimeout(() => claimStudentRoleOnce(session), 0);
    saveKnownAccount(user);
    identifyStudent(user.id);
    if (event === "SIGNED_IN") {
      const method = takePendingSignup(user);
      if (method) track(AnalyticsEvent.SignupCompleted, { method });
    }
  }

  return {
    session: null,
    user: null,
    initialized: false,
    needsProfileName: false,
    sessionExpired: false,

    initializeAuth: () => {
      if (initializeStarted) return;
      initializeStarted = true;
      listenForAuthCallbacks();
      const known = loadKnownAccount();
      let restore: Promise<void> = Promise.resolve();
      if (known) {
        set({ user: known });
        restore = useAppStore.getState().restoreSnapshot(known.id);
      }
      onAuthStateChange(onAuthChange);
      restore.finally(() => set({ initialized: true }));
      storedSession().then(
        ({ data, error }) => {
          if (error) console.warn("Auth refresh unavailable:", error.message);
          else claimStudentRoleOnce(data);
        },
        (error) => console.warn("Auth refresh unavailable:", error),
      );
    },

    lookupEmailLogin: roads.lookupEmailLogin,
    sendEmailOtp: roads.sendEmailOtp,
    verifyEmailOtp: roads.verifyEmailOtp,
    signInDemo: roads.signInDemo,
    signInWithProvider: roads.signInWithProvider,

    refreshNameGate: async () => {
      const needs = await needsProfileNameNow();
      if (needs !== null) set({ needsProfileName: needs });
    },

    saveProfileName: async (firstName, lastName) => {
      const { error, saved } = await saveProfileNames(firstName, lastName);
      if (error !== undefined) return { error };
      if (saved) set({ needsProfileName: false });
      return {};
    },

    signOut: async () => {
      clearAccountState(get().user?.id ?? null);
      set({ session: null, user: null, needsProfileName: false });
      leaving = true;
      try {
        const { error } = await signOutLocally();
        if (error) console.warn("Sign-out failed:", error.message);
      } finally {
        leaving = false;
      }
    },

    deleteAccount: async () => {
      try {
        const refusal = await requestAccountDeletion();
        if (refusal !== null) return { success: false, error: refusal };
        leaving = true;
        try {
          clearAccountState(get().user?.id ?? null);
          const { error } = await signOutLocally();
          if (error) console.warn("Sign-out after the deletion failed:", error.message);
        } finally {
          leaving = false;
        }
        // Again: the sign-out's notification may have let a late answer of the old account in.
        useAppStore.getState().reset();
        set({ session: null, user: null, needsProfileName: false });
        return { success: true };
      } catch (error) {
        console.warn("Account deletion failed:", error);
        return { success: false, error: DELETE_FAILED };
      }
    },
  };
});

/** Test support: lets a fresh page load run `initializeAuth` again. */
export function resetAuthPageLoad(): void {
  initializeStarted = false;
}
