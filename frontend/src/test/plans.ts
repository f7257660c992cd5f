// Plans for unit tests: two classes with their teachers' profiles, and weekly rules in Zurich time.
import type { PlanProfile, PlanRule, StudentSnapshot } from "../domain/service";

export const STUDENT = "u1";

export const MATHE: PlanProfile = {
  id: "tp-mathe",
  name: "Mathe-Prüfung",
  description: "Nur der Rechner",
  app_mode: "allowlist",
  app_exceptions: ["calculatorapp.exe", "geogebra.exe"],
  web_mode: "allowlist",
  web_allowed: ["geogebra.org"],
  web_blocked: [],
};

export const LESEN: PlanProfile = {
  id: "tp-lesen",
  name: "Lesen",
  app_mode: "blocklist",
  app_exceptions: ["steam.exe"],
  web_mode: "blocklist",
  web_allowed: [],
  web_blocked: ["youtube.com", "tiktok.com"],
};

/** A weekly rule: DAY 1 (Monday) to 7, local times in Zurich. */
export const rule = (id: string, classId: string, day: number, start: string, end: string, profileId = MATHE.id) =>
  ({
    id,
    class_id: classId,
    profile_id: profileId,
    day,
    start_time: start,
    end_time: end,
    timezone: "Europe/Zurich",
  }) satisfies PlanRule;

export function plan(schedules: PlanRule[] = [], changes: Partial<StudentSnapshot> = {}): StudentSnapshot {
  return {
    schema_version: 1,
    generated_at: "2026-12-14T08:00:00Z",
    student_profiles: [],
    classes: [
      { id: "c1", name: "3a Mathematik", color: "green", teacher: "Frau Keller", schedule_version: 1 },
      { id: "c2", name: "4b Deutsch", color: null, teacher: "Herr Brun", schedule_version: 2 },
    ],
    schedules,
    teacher_profiles: [MATHE, LESEN],
    pauses: [],
    ...changes,
  };
}
