// The texts and the ring share of an invitation, and the banner's remaining time.
import { durationLabel, timeLabel } from "../schedule/labels";

export const teacherInvites = (teacher: string | null | undefined) =>
  `${teacher?.trim() || "Deine Lehrperson"} lädt dich ein`;

export const startedBy = (teacher: string | null | undefined) =>
  `Von ${teacher?.trim() || "deiner Lehrperson"} gestartet`;

/** "{duration} · bis {HH:MM}", "bis {HH:MM}" without a start, nothing without an end. */
export function lessonTimesLine(start: string | null, end: string | null): string | null {
  if (!end) return null;
  return start ? `${durationLabel(start, end)} · bis ${timeLabel(end)}` : `bis ${timeLabel(end)}`;
}

/** The share of the lesson still to come, 0 to 1; null without an end (the ring shows full). */
export function shareStillToCome(start: string | null, end: string | null, now: number): number | null {
  const until = end ? Date.parse(end) : NaN;
  if (!Number.isFinite(until)) return null;
  const from = start ? Date.parse(start) : NaN;
  const begin = Number.isFinite(from) ? from : now;
  const remaining = Math.max(0, until - Math.max(now, begin));
  return Math.min(1, remaining / Math.max(1, until - begin));
}

export const wholeSecondsLeft = (end: string | null | undefined, now: number): number => {
  const until = end ? Date.parse(end) : NaN;
  return Number.isFinite(until) ? Math.max(0, Math.floor((until - now) / 1000)) : 0;
};

/** The banner's "{minutes}:{seconds} verbleibend": minutes not padded and not split into hours. */
export function bannerTimeLeft(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")} verbleibend`;
}
