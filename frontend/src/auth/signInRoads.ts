// The roads into an account: a mailed code, a demo account's password, and a provider in the system browser.
import {
  oauthAddress,
  requestEmailCode,
  signInWithPassword,
  verifyEmailCode,
  type OAuthProvider,
} from "../backend/auth";
import { emailLoginOptions, NO_ANSWER, type BackendError } from "../backend/services";
import { openUrl } from "../native/native";
import { claimStudentRoleOnce, markPendingSignup } from "./account";

export const CONNECTION_FAILED = "Verbindung fehlgeschlagen. Bitte versuche es erneut.";
export const CODE_SENT = "Code wurde gesendet.";
export const CODE_INVALID = "Code ungültig oder abgelaufen. Fordere einen neuen an.";
export const WRONG_PASSWORD = "E-Mail-Adresse oder Passwort ist nicht korrekt.";
export const NO_OAUTH_URL = "Keine OAuth-URL erhalten.";
export const BROWSER_NOT_OPENED = "Der Browser konnte nicht geöffnet werden. Bitte versuche es erneut.";

/** What a sign-in screen shows: `error` in its error box, `info` in its success box; empty means success. */
export interface SignInResult {
  error?: string;
  info?: string;
}

export interface EmailLogin {
  exists: boolean;
  hasPassword: boolean;
  isDemo: boolean;
}

export interface CodeRequest {
  firstName: string;
  lastName: string;
  email: string;
  shouldCreateUser: boolean;
}

/** A request that got no answer reads as a connection problem, whatever the client library calls it. */
function shown(error: BackendError, text: string): string {
  return error.status === NO_ANSWER ? CONNECTION_FAILED : text;
}

export function friendlyOtpError(message: string): string {
  const lower = message.toLowerCase();
  return ["expired", "invalid", "token"].some((word) => lower.includes(word)) ? CODE_INVALID : message;
}

/** How an address may sign in; null when the backend could not be asked. */
export async function lookupEmailLogin(email: string): Promise<EmailLogin | null> {
  const { data, error } = await emailLoginOptions(email.trim());
  if (error) {
    console.warn("[Auth] email_login_options:", error.message);
    return null;
  }
  return { exists: data?.exists === true, hasPassword: data?.has_password === true, isDemo: data?.is_demo === true };
}

export async function sendEmailOtp(req: CodeRequest): Promise<SignInResult> {
  if (req.shouldCreateUser) markPendingSignup("email");
  const { error } = await requestEmailCode(req);
  if (error) return { error: shown(error, error.message) };
  return { info: CODE_SENT };
}

export async function verifyEmailOtp(email: string, code: string): Promise<SignInResult> {
  const { data, error } = await verifyEmailCode(email, code);
  if (error) return { error: shown(error, friendlyOtpError(error.message)) };
  claimStudentRoleOnce(data);
  return {};
}

export async function signInDemo(email: string, password: string): Promise<SignInResult> {
  const { data, error } = await signInWithPassword(email, password);
  if (error) return { error: shown(error, WRONG_PASSWORD) };
  claimStudentRoleOnce(data);
  return {};
}

/** Opens the provider's sign-in in the system browser; the session arrives later through the callback. */
export async function signInWithProvider(provider: OAuthProvider): Promise<SignInResult> {
  markPendingSignup(provider);
  const { data: address, error } = await oauthAddress(provider);
  if (error) return { error: error.message };
  if (!address) return { error: NO_OAUTH_URL };
  try {
    await openUrl(address);
  } catch (failure) {
    console.warn("Opening the sign-in address failed:", failure);
    return { error: BROWSER_NOT_OPENED };
  }
  return {};
}
