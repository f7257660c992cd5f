// How many different class sessions of a class showed the privacy note; it starts open in the first three.
export const PRIVACY_SEEN_PREFIX = "vantoro_privacy_seen";
export const PRIVACY_SEEN_SESSION_PREFIX = "vantoro_privacy_seen_session";
const OPEN_SESSIONS = 3;

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Counts this session once per class and says whether the note starts open. */
export function privacyNoteStartsOpen(className: string, sessionId: string): boolean {
  if (className === "" || sessionId === "") return false;
  const countKey = `${PRIVACY_SEEN_PREFIX}:${className}`;
  const sessionKey = `${PRIVACY_SEEN_SESSION_PREFIX}:${className}`;
  const stored = Number(read(countKey));
  const count = Number.isInteger(stored) && stored > 0 ? stored : 0;
  if (read(sessionKey) === sessionId) return count - 1 < OPEN_SESSIONS;
  try {
    localStorage.setItem(sessionKey, sessionId);
    localStorage.setItem(countKey, String(count + 1));
  } catch {
    // Not remembered: the note simply starts open again next time.
  }
  return count < OPEN_SESSIONS;
}
