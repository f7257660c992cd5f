// Whether a student finished the onboarding on this device, kept in local storage per student.
export const ONBOARDING_DONE_PREFIX = "vantoro-windows-onboarding-done:";

export function isOnboardingDone(userId: string): boolean {
  try {
    return localStorage.getItem(ONBOARDING_DONE_PREFIX + userId) === "1";
  } catch {
    return false;
  }
}

/** A failing write is ignored: the onboarding then shows again at the next start. */
export function markOnboardingDone(userId: string): void {
  try {
    localStorage.setItem(ONBOARDING_DONE_PREFIX + userId, "1");
  } catch {
    // The root's memory still hides it for this run.
  }
}
