// "vantoro_session": the running self-started session as it was started, so a restart can bring the lock back.
import type { LockType } from "../../domain/types";

export const FOCUS_SESSION_KEY = "vantoro_session";

export interface SessionRecord {
  isLocked: boolean;
  lockType: LockType;
  timeLeft: number;
}

const LOCK_TYPES: readonly LockType[] = ["timer", "text", "frozen"];

export function writeSessionRecord(lockType: LockType, timeLeft: number): void {
  try {
    localStorage.setItem(FOCUS_SESSION_KEY, JSON.stringify({ isLocked: true, lockType, timeLeft }));
  } catch {
    // Without storage the session still runs; only a restart cannot find it.
  }
}

export function removeSessionRecord(): void {
  try {
    localStorage.removeItem(FOCUS_SESSION_KEY);
  } catch {
    // Nothing to clean up when storage is unavailable.
  }
}

/** The stored record with its fields checked; null when there is none or it is unreadable. */
export function readSessionRecord(): SessionRecord | null {
  let value: unknown;
  try {
    const text = localStorage.getItem(FOCUS_SESSION_KEY);
    if (text === null) return null;
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const record = value as Record<string, unknown>;
  const lockType = LOCK_TYPES.includes(record.lockType as LockType) ? (record.lockType as LockType) : "timer";
  const timeLeft =
    typeof record.timeLeft === "number" && Number.isFinite(record.timeLeft)
      ? Math.max(0, Math.floor(record.timeLeft))
      : 0;
  return { isLocked: record.isLocked === true, lockType, timeLeft };
}
