// The desktop app's expansion of a plan's weekly rules into dated lessons, as the fake native layer does it: each
// rule in its own IANA zone, paused dates left out, a window of at most 31 days.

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

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(zone: string): Intl.DateTimeFormat {
  let f = formatters.get(zone);
  if (!f) {
    f = new Intl.DateTimeFormat("en-US", {
      timeZone: zone,
      hourCycle: "h23",
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
      second: "2-digit",
      weekday: "short",
    });
    formatters.set(zone, f);
  }
  return f;
}

const WEEKDAYS: Record<string, number> = { Mon: 1, Tue: 2, Wed: 3, Thu: 4, Fri: 5, Sat: 6, Sun: 7 };

function localParts(zone: string, at: number): { date: string; time: string; weekday: number } {
  const p = Object.fromEntries(
    formatter(zone)
      .formatToParts(new Date(at))
      .map((part) => [part.type, part.value]),
  );
  return {
    date: `${p.year}-${p.month}-${p.day}`,
    time: `${p.hour}:${p.minute}:${p.second}`,
    weekday: WEEKDAYS[p.weekday],
  };
}

function offsetAt(zone: string, at: number): number {
  const { date, time } = localParts(zone, at);
  return Date.parse(`${date}T${time}Z`) - Math.floor(at / 1000) * 1000;
}

/** The instant of a local date and time in the zone. */
function instantOf(zone: string, date: string, time: string): number {
  const wall = Date.parse(`${date}T${time}Z`);
  return wall - offsetAt(zone, wall - offsetAt(zone, wall));
}

function normalTime(text: unknown): string | null {
  const match = /^(\d{1,2}):(\d{2})(?::(\d{2}))?/.exec(String(text ?? ""));
  if (!match) return null;
  return [match[1], match[2], match[3] ?? "0"].map((n) => n.padStart(2, "0")).join(":");
}

const isZone = (zone: unknown): zone is string => {
  try {
    return typeof zone === "string" && formatter(zone) !== undefined;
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
