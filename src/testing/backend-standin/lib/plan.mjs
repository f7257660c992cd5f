// A student's plan and lessons as the service reads them: the snapshot of get_device_plan, and the lesson
// replies of get_device_lesson and get_device_session.
import { classesOf } from "./visibility.mjs";
import { instantOf, localParts, normalTime } from "./zone.mjs";

const PROFILE_KEYS = [
  "id",
  "name",
  "description",
  "color",
  "icon_name",
  "app_mode",
  "app_exceptions",
  "web_mode",
  "web_allowed",
  "web_blocked",
  "app_source",
  "ipad_vaults",
];

/** A profile row in the plan's profile form (app_source left out when absent). */
export function profileForm(row) {
  const profile = Object.fromEntries(PROFILE_KEYS.map((key) => [key, row[key] ?? null]));
  if (profile.app_source === null) delete profile.app_source;
  profile.ipad_vaults ??= [];
  return profile;
}

const classForm = (row) => ({
  id: row.id,
  name: row.name,
  color: row.color,
  teacher: row.teacher,
  schedule_version: row.schedule_version,
});

const ruleForm = (row) => ({
  id: row.id,
  class_id: row.class_id,
  profile_id: row.profile_id,
  day: row.day,
  start_time: row.start_time,
  end_time: row.end_time,
  timezone: row.timezone,
});

const pauseForm = (row) => ({ class_id: row.class_id, starts_on: row.starts_on, ends_on: row.ends_on });

/** The plan of STUDENT: profiles, classes, their weekly rules and pauses, and the teachers' profiles. */
export function studentSnapshot(world, student) {
  const { tables } = world;
  const classIds = classesOf(tables, student);
  const classes = tables
    .select("class_memberships", (m) => m.student_id === student)
    .map((m) => tables.byId("classes", m.class_id))
    .filter(Boolean);
  const schedules = tables.select("class_schedules", (r) => classIds.has(r.class_id));
  const used = [...new Set(schedules.map((r) => r.profile_id))];
  const teacherProfiles = used.map((id) => tables.byId("teacher_profiles", id)).filter(Boolean);
  return {
    schema_version: 1,
    generated_at: world.clock.iso(),
    student_profiles: tables.select("profiles", (p) => p.user_id === student).map(profileForm),
    classes: classes.map(classForm),
    schedules: schedules.map(ruleForm),
    teacher_profiles: teacherProfiles.map(profileForm),
    pauses: tables.select("class_pauses", (p) => classIds.has(p.class_id)).map(pauseForm),
  };
}

/** Whether a live session has ended, by the teacher or by its time. */
export function hasEnded(world, session) {
  return session.status === "ended" || Date.parse(session.ends_at) <= world.clock.now();
}

/**
 * The occurrence of RULE that starts at START (ms), or null when the rule has no lesson then (another
 * weekday or time, a paused date, an unknown zone).
 * @returns {{start: number, end: number} | null}
 */
export function occurrenceAt(tables, rule, start) {
  try {
    const local = localParts(rule.timezone, start);
    if (local.weekday !== rule.day || local.time !== normalTime(rule.start_time)) return null;
    const paused = tables.select(
      "class_pauses",
      (p) => p.class_id === rule.class_id && p.starts_on <= local.date && local.date <= p.ends_on,
    );
    if (paused.length > 0) return null;
    const endTime = normalTime(rule.end_time);
    if (endTime === null) return null;
    return { start, end: instantOf(rule.timezone, local.date, endTime) };
  } catch {
    return null;
  }
}

/** A successful lesson reply; a profile id that names no teacher's profile leaves the profile out. */
export function lessonReply(world, lesson) {
  const profile = world.tables.byId("teacher_profiles", lesson.profile_id);
  return {
    ok: true,
    server_time: world.clock.iso(),
    ends_at: lesson.ends_at,
    schedule_id: lesson.schedule_id ?? null,
    scheduled_start_at: lesson.scheduled_start_at ?? null,
    session_id: lesson.session_id ?? null,
    class_id: lesson.class_id,
    started_at: lesson.started_at ?? null,
    ...(profile ? { profile: profileForm(profile) } : {}),
  };
}
