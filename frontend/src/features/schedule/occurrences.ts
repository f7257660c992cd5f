// Planned lessons as the front end names and shows them: the occurrence key, the week view's records and the
// classes of a plan.
import type { LessonRef, PlanProfile, ScheduledLesson, StudentSnapshot } from "../../domain/service";
import type { JoinedClass, OccurrenceProfile, ScheduleOccurrence } from "../../domain/types";

/** A lesson start as ISO 8601 UTC with milliseconds; null for a text that is no time. */
export function isoInstant(time: string | number): string | null {
  const ms = typeof time === "number" ? time : Date.parse(time);
  return Number.isFinite(ms) ? new Date(ms).toISOString() : null;
}

/** Names one planned lesson everywhere: skips, reminders and local decisions. */
export function occurrenceKey(scheduleId: string, start: string | number): string | null {
  const instant = isoInstant(start);
  return instant === null ? null : `${scheduleId}:${instant}`;
}

/** The lesson a key names (split at the first colon), or null for a key without one. */
export function lessonRefOfKey(key: string): LessonRef | null {
  const colon = key.indexOf(":");
  if (colon < 0) return null;
  return { schedule_id: key.slice(0, colon), scheduled_start_at: key.slice(colon + 1), session_id: null };
}

/** The key of a planned lesson's reference; null for an ad-hoc lesson or a start that is no time. */
export function keyOfLessonRef(ref: LessonRef): string | null {
  if (!ref.schedule_id || !ref.scheduled_start_at) return null;
  return occurrenceKey(ref.schedule_id, ref.scheduled_start_at);
}

export const autoJoinOn = (autoJoin: Readonly<Record<string, boolean>>, classId: string): boolean =>
  autoJoin[classId] !== false;

export function occurrenceProfile(profile: PlanProfile): OccurrenceProfile {
  return {
    id: profile.id,
    name: profile.name,
    description: profile.description ?? "",
    appMode: profile.app_mode,
    appExceptions: profile.app_exceptions ?? [],
    webMode: profile.web_mode,
    webDomains: (profile.web_mode === "allowlist" ? profile.web_allowed : profile.web_blocked) ?? [],
  };
}

/** The week view's lessons; a lesson of a class the plan does not list is dropped. */
export function scheduleOccurrences(
  lessons: readonly ScheduledLesson[],
  snapshot: StudentSnapshot,
  autoJoin: Readonly<Record<string, boolean>>,
): ScheduleOccurrence[] {
  const classes = new Map(snapshot.classes.map((c) => [c.id, c]));
  const profiles = new Map(snapshot.teacher_profiles.map((p) => [p.id, p]));
  const out: ScheduleOccurrence[] = [];
  for (const lesson of lessons) {
    const cls = classes.get(lesson.class_id);
    const start = isoInstant(lesson.starts_at);
    const end = isoInstant(lesson.ends_at);
    if (!cls || start === null || end === null) continue;
    const profile = profiles.get(lesson.profile_id);
    out.push({
      scheduleId: lesson.schedule_id,
      classId: lesson.class_id,
      className: cls.name,
      teacherName: cls.teacher,
      profileId: lesson.profile_id,
      profile: profile ? occurrenceProfile(profile) : null,
      scheduledStartAt: start,
      scheduledEndAt: end,
      autoJoinEnabled: autoJoinOn(autoJoin, lesson.class_id),
    });
  }
  return out;
}

export const keyOfOccurrence = (o: Pick<ScheduleOccurrence, "scheduleId" | "scheduledStartAt">): string =>
  `${o.scheduleId}:${o.scheduledStartAt}`;

export const DEFAULT_CLASS_COLOR = "blue";

export function joinedClassesOf(snapshot: StudentSnapshot): JoinedClass[] {
  return snapshot.classes.map((c) => ({
    id: c.id,
    name: c.name,
    color: c.color || DEFAULT_CLASS_COLOR,
    teacher: c.teacher,
    schedule_version: c.schedule_version,
  }));
}

/**
 * The plan without a class: its class, schedules and pauses go, and a teacher's profile stays only while a
 * schedule of another class still uses it.
 */
export function withoutClass(snapshot: StudentSnapshot, classId: string): StudentSnapshot {
  const schedules = snapshot.schedules.filter((r) => r.class_id !== classId);
  const used = new Set(schedules.map((r) => r.profile_id));
  const leftProfiles = new Set(snapshot.schedules.filter((r) => r.class_id === classId).map((r) => r.profile_id));
  return {
    ...snapshot,
    classes: snapshot.classes.filter((c) => c.id !== classId),
    schedules,
    pauses: snapshot.pauses.filter((p) => p.class_id !== classId),
    teacher_profiles: snapshot.teacher_profiles.filter((p) => !leftProfiles.has(p.id) || used.has(p.id)),
  };
}
