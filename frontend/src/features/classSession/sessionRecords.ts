// Class sessions as records: the backend's rows taken over, which two name the same lesson, the key a lesson is
// remembered under, and the session the service's lesson stands for.
import type { ActiveSessionRow } from "../../backend/services";
import type { LessonRef, LessonState, ScheduledLesson, StudentSnapshot } from "../../domain/service";
import type { AvailableClassSession, ClassSession } from "../../domain/types";
import { isoInstant, occurrenceKey } from "../schedule/occurrences";

const MINUTE_MS = 60_000;

/** The running sessions of a backend answer, sorted into the student's roles. */
export interface SortedRows {
  running: ClassSession | null;
  /** Newest start first. */
  invitations: ClassSession[];
  /** Newest start first, each with how it can be joined. */
  joinable: AvailableClassSession[];
}

const STATE_OF_ROLE = { current: "active", invite: "invited" } as const;

export function classSessionFromRow(row: ActiveSessionRow): ClassSession {
  return {
    participantId: row.participant_id ?? "",
    participantState: row.role === "current" || row.role === "invite" ? STATE_OF_ROLE[row.role] : "ended",
    inviteRevision: row.invite_revision ?? 1,
    invitedAt: row.invited_at ?? row.started_at,
    sessionId: row.session_id,
    classId: row.class_id,
    className: row.class_name,
    teacherName: row.teacher_name ?? null,
    profileId: row.profile_id,
    durationMinutes: row.duration_minutes,
    startedAt: row.started_at,
    endsAt: row.ends_at,
    scheduleId: row.schedule_id ?? null,
    scheduledStartAt: row.scheduled_start_at ?? null,
  };
}

const newestFirst = (a: ActiveSessionRow, b: ActiveSessionRow) => Date.parse(b.started_at) - Date.parse(a.started_at);

/** Rows whose end is not ahead are left out, whatever their role. */
export function sortRows(rows: readonly ActiveSessionRow[], now: number): SortedRows {
  const live = rows.filter((row) => Date.parse(row.ends_at) > now);
  const running = live.find((row) => row.role === "current");
  return {
    running: running ? classSessionFromRow(running) : null,
    invitations: live
      .filter((row) => row.role === "invite")
      .sort(newestFirst)
      .map(classSessionFromRow),
    joinable: live
      .filter((row) => row.role === "available" || row.role === "rejoin")
      .sort(newestFirst)
      .map((row) => withAvailability(classSessionFromRow(row), row.role === "rejoin" ? "rejoin" : "join")),
  };
}

export const withAvailability = (
  session: ClassSession,
  availability: AvailableClassSession["availability"],
): AvailableClassSession => ({ ...session, availability });

/** The parts of a lesson that say which one it is. */
export interface LessonIdentity {
  sessionId: string | null;
  scheduleId: string | null;
  scheduledStartAt: string | null;
}

export const identityOfLesson = (lesson: LessonState): LessonIdentity => ({
  sessionId: lesson.lesson.session_id,
  scheduleId: lesson.lesson.schedule_id,
  scheduledStartAt: lesson.lesson.scheduled_start_at,
});

/** Equal non-empty session ids, or the same planned occurrence (schedule id and the same start instant). */
export function sameLesson(a: LessonIdentity, b: LessonIdentity): boolean {
  if (a.sessionId && b.sessionId && a.sessionId === b.sessionId) return true;
  if (!a.scheduleId || !b.scheduleId || a.scheduleId !== b.scheduleId) return false;
  if (!a.scheduledStartAt || !b.scheduledStartAt) return false;
  const start = Date.parse(a.scheduledStartAt);
  return Number.isFinite(start) && start === Date.parse(b.scheduledStartAt);
}

/** The occurrence key of a planned lesson, or null. */
export const occurrenceKeyOf = (session: LessonIdentity): string | null =>
  session.scheduleId && session.scheduledStartAt ? occurrenceKey(session.scheduleId, session.scheduledStartAt) : null;

/** What a lesson is remembered under: its session id, else its occurrence key. */
export const lessonKeyOf = (session: LessonIdentity): string | null => session.sessionId || occurrenceKeyOf(session);

export const lessonRefOf = (session: LessonIdentity): LessonRef => ({
  schedule_id: session.scheduleId || null,
  scheduled_start_at: session.scheduledStartAt || null,
  session_id: session.sessionId || null,
});

/** Same session and the same invitation round. */
export const sameInvitation = (a: ClassSession | null, b: ClassSession | null): boolean =>
  a !== null && b !== null && a.sessionId === b.sessionId && a.inviteRevision === b.inviteRevision;

/** Whole minutes from start to end, rounded, at least 1. */
export function minutesBetween(start: string | number, end: string | number): number {
  const ms =
    (typeof end === "number" ? end : Date.parse(end)) - (typeof start === "number" ? start : Date.parse(start));
  return Math.max(1, Math.round(ms / MINUTE_MS) || 1);
}

/**
 * The running session the service's lesson stands for. RUNNING is the session on screen when it is the same
 * lesson; the plan's class gives the names.
 */
export function sessionOfServiceLesson(
  lesson: LessonState,
  running: ClassSession | null,
  snapshot: StudentSnapshot | null,
  now: number,
): ClassSession {
  const cls = lesson.class_id ? snapshot?.classes.find((c) => c.id === lesson.class_id) : undefined;
  const start = lesson.starts_at ?? running?.startedAt ?? new Date(now).toISOString();
  return {
    participantId: running?.participantId ?? "",
    participantState: "active",
    inviteRevision: running?.inviteRevision ?? 1,
    invitedAt: running?.invitedAt ?? start,
    sessionId: lesson.lesson.session_id || running?.sessionId || "",
    classId: lesson.class_id || running?.classId || "",
    className: cls?.name || running?.className || "Kurs",
    teacherName: cls?.teacher || running?.teacherName || null,
    profileId: lesson.profile?.id || running?.profileId || "",
    durationMinutes: minutesBetween(start, lesson.ends_at),
    startedAt: start,
    endsAt: lesson.ends_at,
    scheduleId: lesson.lesson.schedule_id,
    scheduledStartAt: lesson.lesson.scheduled_start_at,
  };
}

/** A running planned lesson offered as an invitation while the backend cannot be asked: it has no live session. */
export function plannedOffer(lesson: ScheduledLesson, snapshot: StudentSnapshot): ClassSession {
  const cls = snapshot.classes.find((c) => c.id === lesson.class_id);
  const start = isoInstant(lesson.starts_at) ?? lesson.starts_at;
  const end = isoInstant(lesson.ends_at) ?? lesson.ends_at;
  return {
    participantId: "",
    participantState: "invited",
    inviteRevision: 1,
    invitedAt: start,
    sessionId: "",
    classId: lesson.class_id,
    className: cls?.name || "Kurs",
    teacherName: cls?.teacher || null,
    profileId: lesson.profile_id,
    durationMinutes: minutesBetween(start, end),
    startedAt: start,
    endsAt: end,
    scheduleId: lesson.schedule_id,
    scheduledStartAt: start,
  };
}
