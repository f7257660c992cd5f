// Who is signed in, as the stored session says; the stores ask before and after each backend answer.
import { storedSession } from "./auth";

/** The stored session's user id; null without one or when the session cannot be read. */
export async function signedInUserId(): Promise<string | null> {
  try {
    return (await storedSession()).data?.user?.id ?? null;
  } catch {
    return null;
  }
}
