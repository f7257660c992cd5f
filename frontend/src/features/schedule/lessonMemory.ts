// What the front end remembers per student about planned lessons, in local storage under one key: older auto-join
// and skip settings (only read, to move them to the service), the reminders already shown, and the local decisions
// on class sessions. Every change rewrites the whole key; expired values are pruned on every change and lookup.

export const LESSON_MEMORY_KEY = "vantoro_teacher_auto_join_v1";

export interface LocalDecision {
  kind: "declined" | "left";
  /** The lesson's end, milliseconds since 1970. */
  expiresAt: number;
  inviteRevision?: number | null;
}

export interface LessonMemory {
  classes: Record<string, boolean>;
  /** Occurrence key -> expiry (ms). */
  skipped: Record<string, number>;
  /** Occurrence key -> expiry (ms). */
  notified: Record<string, number>;
  /** Lesson key -> decision. */
  decisions: Record<string, LocalDecision>;
}

type AllMemories = Record<string, unknown>;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function readAll(): AllMemories {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(LESSON_MEMORY_KEY) ?? "{}");
    return isObject(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

function writeAll(all: AllMemories): void {
  try {
    localStorage.setItem(LESSON_MEMORY_KEY, JSON.stringify(all));
  } catch {
    // The marks then last only as long as this page.
  }
}

const member = <T>(value: unknown): Record<string, T> => (isObject(value) ? (value as Record<string, T>) : {});

const alive = (expiry: unknown, now: number): expiry is number =>
  typeof expiry === "number" && Number.isFinite(expiry) && expiry > now;

function liveExpiries(values: Record<string, unknown>, now: number): Record<string, number> {
  return Object.fromEntries(Object.entries(values).filter(([, expiry]) => alive(expiry, now))) as Record<
    string,
    number
  >;
}

function liveDecisions(values: Record<string, unknown>, now: number): Record<string, LocalDecision> {
  return Object.fromEntries(
    Object.entries(values).filter(
      ([, d]) => isObject(d) && (d.kind === "declined" || d.kind === "left") && alive(d.expiresAt, now),
    ),
  ) as Record<string, LocalDecision>;
}

/** One student's memory with everything expired left out. */
function prunedMemory(all: AllMemories, student: string, now: number): LessonMemory {
  const entry = member<unknown>(all[student]);
  return {
    classes: Object.fromEntries(
      Object.entries(member(entry.classes)).filter(([, on]) => typeof on === "boolean"),
    ) as Record<string, boolean>,
    skipped: liveExpiries(member(entry.skipped), now),
    notified: liveExpiries(member(entry.notified), now),
    decisions: liveDecisions(member(entry.decisions), now),
  };
}

const isEmpty = (memory: LessonMemory) => Object.values(memory).every((values) => Object.keys(values).length === 0);

function store(all: AllMemories, student: string, memory: LessonMemory): void {
  if (isEmpty(memory)) delete all[student];
  else all[student] = memory;
  writeAll(all);
}

/** Reads the student's memory (pruned, not written back). */
export function readLessonMemory(student: string, now = Date.now()): LessonMemory {
  return prunedMemory(readAll(), student, now);
}

/** Read-modify-write of one student's memory; the change sees the pruned entry. */
export function changeLessonMemory(student: string, change: (memory: LessonMemory) => void, now = Date.now()): void {
  const all = readAll();
  const memory = prunedMemory(all, student, now);
  change(memory);
  store(all, student, memory);
}

/** Empties the older settings once they reached the service. */
export function forgetOlderSettings(student: string): void {
  changeLessonMemory(student, (memory) => {
    memory.classes = {};
    memory.skipped = {};
  });
}

export const wasNotified = (student: string, key: string, now = Date.now()): boolean =>
  key in readLessonMemory(student, now).notified;

export function markNotified(student: string, key: string, until: number): void {
  changeLessonMemory(student, (memory) => {
    memory.notified[key] = until;
  });
}

/** The student's decision on a lesson; the lookup writes the pruned entry back. */
export function localDecision(student: string, lessonKey: string, now = Date.now()): LocalDecision | null {
  const all = readAll();
  const memory = prunedMemory(all, student, now);
  store(all, student, memory);
  return memory.decisions[lessonKey] ?? null;
}

export function storeLocalDecision(student: string, lessonKey: string, decision: LocalDecision): void {
  changeLessonMemory(student, (memory) => {
    memory.decisions[lessonKey] = decision;
  });
}

export function deleteLocalDecision(student: string, lessonKey: string): void {
  changeLessonMemory(student, (memory) => {
    delete memory.decisions[lessonKey];
  });
}
