// What happens around a sign-in and a sign-out on this device, outside the store's state.
import type { Session } from "../backend/auth";
import { exchangeCode } from "../backend/auth";
import { environment } from "../backend/client";
import { removeKnownAccount, saveProfileSelection } from "../backend/offlineCache";
import { claimStudentRole } from "../backend/services";
import { errorText, invoke, invokeLogged, listenUntilReleased, uiLog } from "../native/native";
import { useAppStore } from "../stores/appStore";

export const DEVICE_TOKEN_KEY = "vantoro_device_token";
export const FRESH_SIGNUP_MS = 600_000;

/**
 * State that lives as long as the page: the account generation (raised on every change of account, so late answers
 * for the previous one are dropped), the ids whose student role was claimed, the device registration in flight, and
 * whether the sign-in callbacks are already listened for.
 */
export const accountPage = {
  accountGeneration: 0,
  claimed: new Set<string>(),
  pendingDeviceRegistration: null as { userId: string; done: Promise<void> } | null,
  callbacksListening: false,
};

export function claimStudentRoleOnce(session: Session | null): void {
  const id = session?.user?.id;
  if (!id || accountPage.claimed.has(id)) return;
  accountPage.claimed.add(id);
  claimStudentRole().then(
    ({ error }) => {
      if (!error) return;
      accountPage.claimed.delete(id);
      console.warn("claim_student_role fehlgeschlagen:", error.message);
    },
    (error) => {
      accountPage.claimed.delete(id);
      console.warn("claim_student_role fehlgeschlagen:", error);
    },
  );
}

function readStorage(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function removeStorage(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // A token that stays is offered again at the next sign-in.
  }
}

export async function registerDeviceForAccount(session: Session | null): Promise<void> {
  if (!session) return;
  const userKey = `${DEVICE_TOKEN_KEY}:${session.user.id}`;
  const userToken = readStorage(userKey);
  const deviceToken = userToken ?? readStorage(DEVICE_TOKEN_KEY);
  try {
    const reply = await invoke("register_device_account", { accessToken: session.access_token, deviceToken });
    if (reply.registered) {
      removeStorage(userKey);
      if (reply.sameToken && userToken === null) removeStorage(DEVICE_TOKEN_KEY);
    }
  } catch (error) {
    uiLog(`[Logbuch] register_device_account fehlgeschlagen: ${errorText(error)}`);
  }
}

export async function sendSignedInState(userId: string, signedIn: boolean): Promise<void> {
  await invokeLogged("lesson_settings", { student: userId, autoJoin: {}, signedIn });
}

export function reportSignedIn(userId: string, session: Session | null): Promise<void> {
  const done = (async () => {
    await registerDeviceForAccount(session);
    await sendSignedInState(userId, true);
  })();
  accountPage.pendingDeviceRegistration = { userId, done };
  return done;
}

export function isFreshSignup(user: { created_at?: string }, now: number = Date.now()): boolean {
  const created = user.created_at ? Date.parse(user.created_at) : NaN;
  return Number.isFinite(created) && now - created < FRESH_SIGNUP_MS;
}

export async function handleAuthCallbackUrl(text: string): Promise<void> {
  let url: URL;
  try {
    url = new URL(text);
  } catch (error) {
    console.warn("[OAuth] Ungueltige Callback-URL:", error);
    return;
  }
  const providerError = url.searchParams.get("error_description") ?? url.searchParams.get("error");
  if (providerError !== null) {
    console.warn("[OAuth] Provider-Fehler:", providerError);
    return;
  }
  const code = url.searchParams.get("code");
  if (!code) return;
  const { data, error } = await exchangeCode(code);
  if (error) console.warn("[OAuth] exchangeCodeForSession:", error.message);
  else claimStudentRoleOnce(data);
}

/** Hands every sign-in callback of the desktop application on, once per page load. */
export function listenForAuthCallbacks(): void {
  if (accountPage.callbacksListening) return;
  accountPage.callbacksListening = true;
  listenUntilReleased("oauth-callback", (url) => void handleAuthCallbackUrl(url));
  invoke("get_initial_deep_link").then(
    (url) => {
      if (url !== null) void handleAuthCallbackUrl(url);
    },
    () => {},
  );
}

/** The clean-up of every way out of an account. */
export function clearAccountState(userId: string | null): void {
  if (userId) void sendSignedInState(userId, false);
  accountPage.accountGeneration += 1;
  removeKnownAccount();
  useAppStore.getState().reset();
  if (userId) {
    saveProfileSelection(userId, null);
    invoke("remove_student_snapshot", { environment: environment(), userId }).catch((error) =>
      console.warn("Could not remove offline cache:", error),
    );
  }
}

export const PENDING_SIGNUP_KEY = "vantoro-pending-signup";

export type SignupMethod = "email" | "google" | "azure";

/** Remembers how a sign-up that may create the account began, for the sign-in that completes it. */
export function markPendingSignup(method: SignupMethod): void {
  try {
    localStorage.setItem(PENDING_SIGNUP_KEY, method);
  } catch {
    // Only the sign-up event is lost.
  }
}

/** After a new sign-in: a pending sign-up of an account made just now counts as completed. */
export function takePendingSignup(user: { created_at?: string }, now: number = Date.now()): SignupMethod | null {
  const method = readStorage(PENDING_SIGNUP_KEY);
  if (method === null) return null;
  removeStorage(PENDING_SIGNUP_KEY);
  if (!isFreshSignup(user, now)) return null;
  return method === "email" || method === "google" || method === "azure" ? method : null;
}
