// Lesson reminders: which planned lessons get one, and the pending timers. The timers live beside the store, not in
// it: occurrence key -> timer, and occurrence key -> lesson end of the last planning.
import type { ScheduledLesson } from "../../domain/service";
import { autoJoinOn, isoInstant } from "./occurrences";

export const REMINDER_LEAD_MS = 300_000;
export const REMINDER_RETRY_MS = 30_000;
/** A lesson that starts less than this after another one ended gets no reminder. */
export const FOLLOW_ON_GAP_MS = 900_000;
/** The reminders' projection window around now. */
export const REMINDER_LOOK_BACK_MS = 900_000;
export const REMINDER_LOOK_AHEAD_MS = 86_400_000;

export interface ReminderCandidate {
  key: string;
  scheduleId: string;
  classId: string;
  start: number;
  end: number;
}

export interface ReminderPlan {
  /** Lesson ends by occurrence key, for every lesson that would get a reminder but for a skip or an earlier one. */
  ends: Map<string, string>;
  /** The reminders to set, each to fire at `start - REMINDER_LEAD_MS`. */
  reminders: ReminderCandidate[];
}

export interface ReminderChoices {
  now: number;
  autoJoin: Readonly<Record<string, boolean>>;
  isSkipped: (key: string) => boolean;
  wasNotified: (key: string) => boolean;
}

export function planReminders(lessons: readonly ScheduledLesson[], choices: ReminderChoices): ReminderPlan {
  const timed = lessons.flatMap((lesson) => {
    const start = Date.parse(lesson.starts_at);
    const end = Date.parse(lesson.ends_at);
    const startText = isoInstant(start);
    if (startText === null || !Number.isFinite(end)) return [];
    return [
      {
        key: `${lesson.schedule_id}:${startText}`,
        scheduleId: lesson.schedule_id,
        classId: lesson.class_id,
        start,
        end,
      },
    ];
  });
  const ends = new Map<string, string>();
  const reminders: ReminderCandidate[] = [];
  for (const lesson of timed) {
    if (lesson.start <= choices.now) continue;
    const followsAnother = timed.some(
      (other) => other.start < lesson.start && lesson.start - other.end < FOLLOW_ON_GAP_MS,
    );
    if (followsAnother || !autoJoinOn(choices.autoJoin, lesson.classId)) continue;
    ends.set(lesson.key, new Date(lesson.end).toISOString());
    if (choices.isSkipped(lesson.key) || choices.wasNotified(lesson.key)) continue;
    reminders.push(lesson);
  }
  return { ends, reminders };
}

const timers = new Map<string, ReturnType<typeof setTimeout>>();
const plannedEnds = new Map<string, string>();

/** Cancels every reminder and forgets the planned lesson ends. */
export function cancelLessonReminders(): void {
  for (const timer of timers.values()) clearTimeout(timer);
  timers.clear();
  plannedEnds.clear();
}

export function cancelReminder(key: string): void {
  const timer = timers.get(key);
  if (timer !== undefined) clearTimeout(timer);
  timers.delete(key);
}

/** Sets the key's timer (replacing one it had); the timer forgets itself before it runs. */
export function setReminderTimer(key: string, delayMs: number, run: () => void): void {
  cancelReminder(key);
  const timer = setTimeout(
    () => {
      if (timers.get(key) === timer) timers.delete(key);
      run();
    },
    Math.max(0, delayMs),
  );
  timers.set(key, timer);
}

export function notePlannedEnds(ends: ReadonlyMap<string, string>): void {
  for (const [key, end] of ends) plannedEnds.set(key, end);
}

export const plannedEnd = (key: string): string | undefined => plannedEnds.get(key);

export const pendingReminderKeys = (): string[] => [...timers.keys()];
