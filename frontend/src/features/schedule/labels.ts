// The texts of lesson times and lengths, all in the "de-CH" locale.
import { isSameDay } from "./week";

const LOCALE = "de-CH";
const MINUTE_MS = 60_000;

const time = new Intl.DateTimeFormat(LOCALE, { hour: "2-digit", minute: "2-digit" });
const dayMonth = new Intl.DateTimeFormat(LOCALE, { day: "2-digit", month: "2-digit" });
const dayMonthYear = new Intl.DateTimeFormat(LOCALE, { day: "2-digit", month: "2-digit", year: "numeric" });
const longDate = new Intl.DateTimeFormat(LOCALE, { weekday: "long", day: "numeric", month: "long" });
const shortDate = new Intl.DateTimeFormat(LOCALE, { weekday: "short", day: "numeric", month: "short" });
const monthYear = new Intl.DateTimeFormat(LOCALE, { month: "long", year: "numeric" });

const asDate = (value: Date | string | number) => (value instanceof Date ? value : new Date(value));

/** HH:MM. */
export const timeLabel = (value: Date | string | number): string => time.format(asDate(value));

/** Weekday, day and month, as "Montag, 14. Dezember". */
export const longDateLabel = (value: Date | string | number): string => longDate.format(asDate(value));

/** Short weekday, day and month, as "Mo., 14. Dez.". */
export const shortDateLabel = (value: Date | string | number): string => shortDate.format(asDate(value));

export const monthYearLabel = (value: Date): string => monthYear.format(value);

const wholeMinutes = (ms: number) => Math.round(ms / MINUTE_MS);

function hoursAndMinutes(minutes: number, hourWord: string, minuteWord: string): string {
  const h = Math.floor(minutes / 60);
  const r = minutes % 60;
  return r === 0 ? `${h} ${hourWord}` : `${h} ${hourWord} ${r} ${minuteWord}`;
}

/** The length of a lesson: "45 Min.", "2 Std." or "1 Std. 30 Min.". */
export function durationLabel(start: string, end: string): string {
  const m = wholeMinutes(Date.parse(end) - Date.parse(start));
  return m < 60 ? `${m} Min.` : hoursAndMinutes(m, "Std.", "Min.");
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The length for screen readers: "1 Stunde 30 Minuten". */
export function spokenDurationLabel(start: string, end: string): string {
  const m = wholeMinutes(Date.parse(end) - Date.parse(start));
  const h = Math.floor(m / 60);
  const r = m % 60;
  const parts = [];
  if (h > 0) parts.push(plural(h, "Stunde", "Stunden"));
  if (r > 0 || h === 0) parts.push(plural(r, "Minute", "Minuten"));
  return parts.join(" ");
}

/** The time to the next lesson, at least one minute: "In 5 Min.", "In 2 Std. 10 Min.". */
export function countdownLabel(start: string, now: number): string {
  const m = Math.max(1, wholeMinutes(Date.parse(start) - now));
  return `In ${m < 60 ? `${m} Min.` : hoursAndMinutes(m, "Std.", "Min.")}`;
}

/** "Zuletzt aktualisiert: heute, 09:54"; null when the time is not valid. */
export function lastUpdatedLabel(fetchedAt: string | null, now: number): string | null {
  const at = fetchedAt === null ? NaN : Date.parse(fetchedAt);
  if (!Number.isFinite(at)) return null;
  const when = new Date(at);
  const today = new Date(now);
  const day = isSameDay(when, today)
    ? "heute"
    : (when.getFullYear() === today.getFullYear() ? dayMonth : dayMonthYear).format(when);
  return `Zuletzt aktualisiert: ${day}, ${timeLabel(when)}`;
}
