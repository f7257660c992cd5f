// The last signed-in account and the dashboard's profile choice, kept so the app can start offline.
import { backendHost } from "./client";

export interface KnownAccount {
  id: string;
  email?: string;
  created_at?: string;
  app_metadata: Record<string, unknown>;
  user_metadata: Record<string, unknown>;
}

export const KNOWN_ACCOUNT_PREFIX = "vantoro-known-account:";
export const PROFILE_SELECTION_PREFIX = "vantoro-profile-selection:";

const knownAccountKey = () => KNOWN_ACCOUNT_PREFIX + backendHost();
const selectionKey = (studentId: string) => `${PROFILE_SELECTION_PREFIX}${backendHost()}:${studentId}`;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function saveKnownAccount(user: KnownAccount): boolean {
  const record = {
    id: user.id,
    email: user.email,
    created_at: user.created_at,
    app_metadata: user.app_metadata,
    user_metadata: user.user_metadata,
  };
  try {
    localStorage.setItem(knownAccountKey(), JSON.stringify(record));
    return true;
  } catch (error) {
    console.warn("Offline account not saved:", error);
    return false;
  }
}

export function loadKnownAccount(): KnownAccount | null {
  try {
    const text = localStorage.getItem(knownAccountKey());
    if (text === null) return null;
    const value: unknown = JSON.parse(text);
    if (!isObject(value) || typeof value.id !== "string") return null;
    if (!isObject(value.app_metadata) || !isObject(value.user_metadata)) return null;
    return value as unknown as KnownAccount;
  } catch (error) {
    console.warn("Offline account unreadable:", error);
    return null;
  }
}

export function removeKnownAccount(): void {
  try {
    localStorage.removeItem(knownAccountKey());
  } catch (error) {
    console.warn("Offline account not removed:", error);
  }
}

export function loadProfileSelection(studentId: string): string | null {
  try {
    return localStorage.getItem(selectionKey(studentId));
  } catch {
    return null;
  }
}

export function saveProfileSelection(studentId: string, profileId: string | null): void {
  try {
    if (profileId === null) localStorage.removeItem(selectionKey(studentId));
    else localStorage.setItem(selectionKey(studentId), profileId);
  } catch (error) {
    console.warn("Profile selection not saved:", error);
  }
}
