// The student's two notification choices, kept in local storage where the features that notify read them.

export const NOTIFY_INVITES_KEY = "vantoro_notify_invites";
export const ANNOUNCE_LESSONS_KEY = "vantoro_announce_lessons";

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, on: boolean): void {
  try {
    localStorage.setItem(key, on ? "1" : "0");
  } catch {
    // The choice then holds only while the screen shows it.
  }
}

/** A Windows notification for a teacher's invitation: off unless switched on. */
export const invitationNotificationsOn = (): boolean => read(NOTIFY_INVITES_KEY) === "1";
export const setInvitationNotifications = (on: boolean): void => write(NOTIFY_INVITES_KEY, on);

/** A reminder five minutes before a planned lesson: on unless switched off. */
export const lessonRemindersOn = (): boolean => read(ANNOUNCE_LESSONS_KEY) !== "0";
export const setLessonReminders = (on: boolean): void => write(ANNOUNCE_LESSONS_KEY, on);
