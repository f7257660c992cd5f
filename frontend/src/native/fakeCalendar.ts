// The desktop app's expansion of a plan's weekly rules into dated lessons, as the fake native layer does it: each
// rule in its own IANA zone, paused dates left out, a window of at most 31 days.
import { instantOf, localParts, normalTime } from "@stand-in/zone.mjs";

export const UNSUPPORTED_VERSION = "Unsupported snapshot version";
export const INVALID_SCHEDULE = "Invalid schedule data";
export const INVALID_RANGE = "Invalid calendar range";

const MAX_WINDOW_MS = 31 * 86_400_000;
const DAY_MS = 86_400_000;

interface Rule {
  id: string;
  class_id: string;
  profile_id: string;
  day: number;
  start_time: string;
  end_time: string;
  timezone: string;
}

interface Pause {
  class_id: string;
  starts_on: string;
  ends_on: string;
}

export interface FakeLesson {
  schedule_id: string;
  class_id: string;
  profile_id: string;
  starts_at: string;
  ends_at: string;
}

const isZone = (zone: unknown): zone is string => {
  try {
    return typeof zone === "string" && localParts(zone, 0).date !== "";
  } catch {
    return false;
  }
};

function readRules(snapshot: Record<string, unknown>): { rules: Rule[]; pauses: Pause[] } {
  const list = (name: string) => (Array.isArray(snapshot[name]) ? (snapshot[name] as Record<string, unknown>[]) : null);
  const classes = list("classes");
  const schedules = list("schedules");
  const pauses = list("pauses");
  if (!classes || !schedules || !pauses) throw INVALID_SCHEDULE;
  const classIds = new Set(classes.map((c) => c.id));
  const rules = schedules.map((r) => {
    const start = normalTime(r.start_time);
    const end = normalTime(r.end_time);
    const day = r.day;
    if (typeof day !== "number" || day < 1 || day > 7 || !start || !end || start >= end) throw INVALID_SCHEDULE;
    if (!classIds.has(r.class_id) || !isZone(r.timezone)) throw INVALID_SCHEDULE;
    return { ...(r as unknown as Rule), start_time: start, end_time: end };
  });
  for (const p of pauses) {
    if (!classIds.has(p.class_id) || typeof p.starts_on !== "string" || typeof p.ends_on !== "string")
      throw INVALID_SCHEDULE;
    if (p.starts_on > p.ends_on) throw INVALID_SCHEDULE;
  }
  return { rules, pauses: pauses as unknown as Pause[] };
}

/** As the desktop app writes them: UTC with six fraction digits. */
const occurrenceTime = (ms: number) => new Date(ms).toISOString().replace(/Z$/, "000Z");

export function projectSchedule(snapshot: unknown, fromText: unknown, untilText: unknown): FakeLesson[] {
  if (typeof snapshot !== "object" || snapshot === null) throw INVALID_SCHEDULE;
  const plan = snapshot as Record<string, unknown>;
  if (plan.schema_version !== 1) throw UNSUPPORTED_VERSION;
  const { rules, pauses } = readRules(plan);
  const from = Date.parse(String(fromText));
  const until = Date.parse(String(untilText));
  if (!Number.isFinite(from) || !Number.isFinite(until) || until < from || until - from > MAX_WINDOW_MS)
    throw INVALID_RANGE;
  const lessons: (FakeLesson & { start: number })[] = [];
  for (const rule of rules) {
    // Every local date of the rule's zone that the window touches, a day of slack on either side.
    for (let at = from - DAY_MS; at < until + DAY_MS; at += DAY_MS) {
      const { date, weekday } = localParts(rule.timezone, at);
      if (weekday !== rule.day) continue;
      const start = instantOf(rule.timezone, date, rule.start_time);
      if (start < from || start >= until) continue;
      if (pauses.some((p) => p.class_id === rule.class_id && p.starts_on <= date && date <= p.ends_on)) continue;
      if (lessons.some((l) => l.schedule_id === rule.id && l.start === start)) continue;
      lessons.push({
        schedule_id: rule.id,
        class_id: rule.class_id,
        profile_id: rule.profile_id,
        starts_at: occurrenceTime(start),
        ends_at: occurrenceTime(instantOf(rule.timezone, date, rule.end_time)),
        start,
      });
    }
  }
  lessons.sort((a, b) => a.start - b.start || a.schedule_id.localeCompare(b.schedule_id));
  return lessons.map(({ start: _start, ...lesson }) => lesson);
}
