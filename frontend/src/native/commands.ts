// Every command the front end calls and every event it hears, with their argument and payload types.
import type {
  AccountRegistration,
  Decisions,
  DetectedApp,
  LessonRef,
  LessonState,
  LockType,
  Mode,
  NotificationBlock,
  PlanResult,
  ProtectionHealth,
  ScheduledLesson,
  SessionStatus,
  StudentSnapshot,
} from "../domain/service";

type NoArgs = Record<never, never>;
interface CacheAccount {
  environment: string;
  userId: string;
}

export interface CommandTable {
  get_initial_deep_link: { args: NoArgs; result: string | null };
  write_ui_log: { args: { message: string }; result: void };
  get_plan: { args: { student: string; refresh: boolean }; result: PlanResult };
  remove_student_snapshot: { args: CacheAccount; result: void };
  project_class_schedule: {
    args: { snapshot: StudentSnapshot; from: string; until: string };
    result: ScheduledLesson[];
  };
  read_own_profiles: { args: CacheAccount; result: unknown[] | null };
  write_own_profiles: { args: CacheAccount & { profiles: unknown[] }; result: void };
  register_device_account: {
    args: { accessToken: string; deviceToken: string | null };
    result: AccountRegistration;
  };
  lesson_settings: {
    args: { student: string; autoJoin: Record<string, boolean>; signedIn: boolean | null };
    result: void;
  };
  lesson_decision: {
    args: {
      student: string;
      lesson: LessonRef;
      decision: "skipped" | "declined";
      endsAt: string;
      retract: boolean;
    };
    result: void;
  };
  get_decisions: { args: { student: string }; result: Decisions };
  notify_upcoming_teacher_session: {
    args: { occurrenceKey: string; className: string; startsAtLabel: string };
    result: void;
  };
  lesson_join: { args: { student: string; sessionId: string; auto: boolean }; result: unknown };
  lesson_join_planned: { args: { student: string; lesson: LessonRef }; result: unknown };
  lesson_leave: { args: NoArgs; result: void };
  get_lesson: { args: NoArgs; result: LessonState | null };
  refresh_lesson: { args: NoArgs; result: void };
  start_allowlist_mode: {
    args: { allowedApps: string[]; timerSeconds: number; lockType: LockType };
    result: string;
  };
  start_blocklist_mode: {
    args: { blockedApps: string[]; timerSeconds: number; lockType: LockType };
    result: string;
  };
  start_website_blocking: { args: { mode: Mode; domains: string[] }; result: string };
  end_session: { args: NoArgs; result: string };
  get_session_status: { args: NoArgs; result: SessionStatus };
  defer_update: { args: NoArgs; result: void };
  get_protection_health: { args: NoArgs; result: ProtectionHealth };
  heal_protection: { args: NoArgs; result: ProtectionHealth };
  get_installed_apps: { args: NoArgs; result: DetectedApp[] };
  get_app_icons: { args: { sources: string[] }; result: Record<string, string> | null };
  get_autostart_enabled: { args: NoArgs; result: boolean };
  set_autostart_enabled: { args: { enabled: boolean }; result: void };
  get_notification_block: { args: NoArgs; result: NotificationBlock };
  open_url_in_browser: { args: { exe: string; url: string; profile?: string }; result: void };
  release_browser_for_setup: { args: { exe: string }; result: number };
}

export type CommandName = keyof CommandTable;
export type CommandArgs<C extends CommandName> = CommandTable[C]["args"];
export type CommandResult<C extends CommandName> = CommandTable[C]["result"];

export const COMMAND_NAMES: readonly CommandName[] = [
  "get_initial_deep_link",
  "write_ui_log",
  "get_plan",
  "remove_student_snapshot",
  "project_class_schedule",
  "read_own_profiles",
  "write_own_profiles",
  "register_device_account",
  "lesson_settings",
  "lesson_decision",
  "get_decisions",
  "notify_upcoming_teacher_session",
  "lesson_join",
  "lesson_join_planned",
  "lesson_leave",
  "get_lesson",
  "refresh_lesson",
  "start_allowlist_mode",
  "start_blocklist_mode",
  "start_website_blocking",
  "end_session",
  "get_session_status",
  "defer_update",
  "get_protection_health",
  "heal_protection",
  "get_installed_apps",
  "get_app_icons",
  "get_autostart_enabled",
  "set_autostart_enabled",
  "get_notification_block",
  "open_url_in_browser",
  "release_browser_for_setup",
];

export interface EventTable {
  "oauth-callback": string;
  "lesson-changed": LessonState | null;
  "upcoming-session-skipped": string;
  "failsafe-triggered": unknown;
  "ext-gate-changed": unknown;
  "app-blocked": string;
}

export type EventName = keyof EventTable;

export const EVENT_NAMES: readonly EventName[] = [
  "oauth-callback",
  "lesson-changed",
  "upcoming-session-skipped",
  "failsafe-triggered",
  "ext-gate-changed",
  "app-blocked",
];
