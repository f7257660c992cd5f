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
import { onAuthStateChange, signOutLocally, storedSession, type AuthChangeEvent, type Session } from "../backend/auth";
import { loadKnownAccount, saveKnownAccount, type KnownAccount } from "../backend/offlineCache";
import { useAppStore } from "./appStore";

/** The user record as the front end reads it; from a session or from the offline account cache. */
export type AuthUser = KnownAccount;

export interface SignInResult {
  error?: string;
  info?: string;
}

export interface AuthState {
  session: Session | null;
  user: AuthUser | null;
  initialized: boolean;
  needsProfileName: boolean;
  initializeAuth: () => void;
  signInWithProvider: (provider: "google" | "azure") => Promise<SignInResult>;
  signInDemo: (email: string, password: string) => Promise<SignInResult>;
  sendEmailOtp: (req: {
    firstName: string;
    lastName: string;
    email: string;
    shouldCreateUser: boolean;
  }) => Promise<SignInResult>;
  verifyEmailOtp: (email: string, code: string) => Promise<SignInResult>;
  lookupEmailLogin: (email: string) => Promise<{ exists: boolean; hasPassword: boolean; isDemo: boolean } | null>;
  refreshNameGate: () => Promise<void>;
  saveProfileName: (firstName: string, lastName: string) => Promise<{ error?: string }>;
  signOut: () => Promise<void>;
  deleteAccount: () => Promise<{ success: boolean; error?: string }>;
}

let initializeStarted = false;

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
  function onAuthChange(event: AuthChangeEvent, session: Session | null): void {
    if (event === "SIGNED_OUT") {
      clearAccountState(get().user?.id ?? null);
      set({ session: null, user: null, needsProfileName: false });
      resetAnalytics();
      return;
    }
    if (!session?.user) {
      set({ session: null });
      return;
    }
    const user = userOf(session);
    if (event === "INITIAL_SESSION" || event === "SIGNED_IN") {
      void reportSignedIn(user.id, session).then(() => useAppStore.getState().refreshScheduleData());
    }
    if (get().user?.id !== user.id) {
      accountPage.accountGeneration += 1;
      useAppStore.getState().reset();
      set({ needsProfileName: false });
      void useAppStore.getState().restoreSnapshot(user.id);
    }
    set({ session, user });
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

    // PLACEHOLDER: the sign-in work fills in the four roads of the sign-in screen.
    signInWithProvider: async () => ({}),
    signInDemo: async () => ({}),
    sendEmailOtp: async () => ({}),
    verifyEmailOtp: async () => ({}),
    lookupEmailLogin: async () => null,

    // PLACEHOLDER: the account-gate work fills in the name gate and the account deletion.
    refreshNameGate: async () => {},
    saveProfileName: async () => ({}),
    deleteAccount: async () => ({ success: false, error: "Account konnte nicht gelöscht werden." }),

    signOut: async () => {
      clearAccountState(get().user?.id ?? null);
      set({ session: null, user: null, needsProfileName: false });
      const { error } = await signOutLocally();
      if (error) console.warn("Sign-out failed:", error.message);
    },
  };
});

/** Test support: lets a fresh page load run `initializeAuth` again. */
export function resetAuthPageLoad(): void {
  initializeStarted = false;
}
