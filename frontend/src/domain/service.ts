// The service's records as the desktop application hands them on (snake_case keys).

export type Mode = "allowlist" | "blocklist";
export type LockType = "timer" | "text" | "frozen";

export interface LessonRef {
  schedule_id: string | null;
  scheduled_start_at: string | null;
  session_id: string | null;
}

export interface PlanProfile {
  id: string;
  name: string;
  description?: string;
  color?: string;
  icon_name?: string;
  app_mode: Mode;
  app_exceptions: string[];
  web_mode: Mode;
  web_allowed: string[];
  web_blocked: string[];
  ipad_vaults?: string[];
  app_source?: string;
}

export interface LessonState {
  student: string;
  lesson: LessonRef;
  class_id: string | null;
  starts_at: string | null;
  ends_at: string;
  auto: boolean;
  profile: PlanProfile | null;
}

export interface PlanClass {
  id: string;
  name: string;
  color?: string | null;
  teacher: string;
  schedule_version: number;
}

/** A weekly rule: `day` 1 (Monday) to 7, local times in the rule's own IANA zone. */
export interface PlanRule {
  id: string;
  class_id: string;
  profile_id: string;
  day?: number;
  start_time?: string;
  end_time?: string;
  timezone?: string;
  [key: string]: unknown;
}

/** A class's pause: the local dates from `starts_on` to `ends_on`, both included. */
export interface PlanPause {
  class_id: string;
  starts_on?: string;
  ends_on?: string;
  [key: string]: unknown;
}

export interface StudentSnapshot {
  schema_version?: number;
  generated_at: string;
  student_profiles: PlanProfile[];
  classes: PlanClass[];
  schedules: PlanRule[];
  teacher_profiles: PlanProfile[];
  pauses: PlanPause[];
  [key: string]: unknown;
}

export interface PlanResult {
  snapshot: StudentSnapshot | null;
  error: string | null;
}

export interface Decisions {
  auto_join: Record<string, boolean>;
  skipped: LessonRef[];
}

export interface SessionStatus {
  active: boolean;
  timer_remaining: number;
  was_restarted: boolean;
}

export interface DetectedApp {
  exe: string;
  name: string;
  icon_source?: string;
}

export interface MissingProfile {
  dir: string;
  name: string;
}

export interface BrowserStatus {
  exe: string;
  name: string;
  status: string;
  missingProfiles: MissingProfile[];
  profileCount: number;
  gated: boolean;
  releasedUntil: number | null;
}

export interface ProtectionHealth {
  service: boolean;
  bridge: boolean;
  extension: string;
  browsers: BrowserStatus[];
}

export interface AccountRegistration {
  registered: boolean;
  sameToken: boolean;
}

export interface ScheduledLesson {
  schedule_id: string;
  class_id: string;
  profile_id: string;
  starts_at: string;
  ends_at: string;
}

export type NotificationBlock = "policy" | "user" | "app" | null;
