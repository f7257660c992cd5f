// Sign-in operations of the backend client, as the sign-in and account screens use them.
import type { AuthChangeEvent, Session, User } from "@supabase/supabase-js";
import { webAddresses } from "../config";
import { backend, sessionStorageKey } from "./client";
import type { BackendResult } from "./services";

export type { AuthChangeEvent, Session, User };
export { signedOutSincePageLoad } from "./client";
export type OAuthProvider = "google" | "azure";

const AZURE_SCOPES = "email openid profile";

// The auth client gives status 0 when no answer came; an error without a status had an answer it could not read.
const UNREADABLE_ANSWER = 500;

function result<T>(data: T | null, error: { message: string; status?: number } | null): BackendResult<T> {
  if (!error) return { data, error: null };
  const status = typeof error.status === "number" ? error.status : UNREADABLE_ANSWER;
  return { data: null, error: { message: error.message, status } };
}

export async function storedSession(): Promise<BackendResult<Session>> {
  const { data, error } = await backend().auth.getSession();
  return result(data.session, error);
}

/** Asks the auth server for the current user (not only the stored session). */
export async function currentUser(): Promise<BackendResult<User>> {
  const { data, error } = await backend().auth.getUser();
  return result(data.user, error);
}

export function onAuthStateChange(handler: (event: AuthChangeEvent, session: Session | null) => void): () => void {
  const { data } = backend().auth.onAuthStateChange(handler);
  return () => data.subscription.unsubscribe();
}

export async function exchangeCode(code: string): Promise<BackendResult<Session>> {
  const { data, error } = await backend().auth.exchangeCodeForSession(code);
  return result(data.session, error);
}

/** The provider's authorisation address; the page itself is never redirected. */
export async function oauthAddress(provider: OAuthProvider): Promise<BackendResult<string>> {
  const { data, error } = await backend().auth.signInWithOAuth({
    provider,
    options: {
      redirectTo: webAddresses.authCallback,
      skipBrowserRedirect: true,
      ...(provider === "azure" ? { scopes: AZURE_SCOPES } : {}),
    },
  });
  return result(data.url, error);
}

export async function signInWithPassword(email: string, password: string): Promise<BackendResult<Session>> {
  const { data, error } = await backend().auth.signInWithPassword({ email: email.trim(), password });
  return result(data.session, error);
}

export interface OtpRequest {
  email: string;
  shouldCreateUser: boolean;
  firstName?: string;
  lastName?: string;
}

export async function requestEmailCode(req: OtpRequest): Promise<BackendResult<null>> {
  const data = req.shouldCreateUser
    ? {
        first_name: (req.firstName ?? "").trim(),
        last_name: (req.lastName ?? "").trim(),
        app_source: "student_desktop",
        password_setup_required: true,
      }
    : undefined;
  const { error } = await backend().auth.signInWithOtp({
    email: req.email.trim(),
    options: { shouldCreateUser: req.shouldCreateUser, ...(data ? { data } : {}) },
  });
  return result(null, error);
}

export async function verifyEmailCode(email: string, code: string): Promise<BackendResult<Session>> {
  const { data, error } = await backend().auth.verifyOtp({ email: email.trim(), token: code.trim(), type: "email" });
  return result(data.session, error);
}

export async function updateNameMetadata(firstName: string, lastName: string): Promise<BackendResult<User>> {
  const { data, error } = await backend().auth.updateUser({ data: { first_name: firstName, last_name: lastName } });
  return result(data.user, error);
}

/** Ends this device's session only; other devices of the account stay signed in. */
export async function signOutLocally(): Promise<BackendResult<null>> {
  const { error } = await backend().auth.signOut({ scope: "local" });
  // The client keeps the session when the backend did not confirm (offline); this device forgets it all the same,
  // or the next start would sign the student in again.
  if (error) forgetStoredSession();
  return result(null, error);
}

function forgetStoredSession(): void {
  const key = sessionStorageKey();
  try {
    for (const suffix of ["", "-code-verifier", "-user"]) localStorage.removeItem(key + suffix);
  } catch (failure) {
    console.warn("Stored session not removed:", failure);
  }
}
