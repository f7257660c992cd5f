// The front end's own records (camelCase), shared by the stores and the screens.
import type { BrowserStatus, LockType, Mode } from "./service";

export type { LockType, Mode };

export interface FocusProfile {
  id: string;
  name: string;
  description: string;
  color: string;
  iconName: string;
  appMode: Mode;
  appExceptions: string[];
  webMode: Mode;
  webAllowed: string[];
  webBlocked: string[];
  ipadVaults?: string[];
}

export interface ClassSession {
  participantId: string;
  participantState: "active" | "invited" | "ended";
  inviteRevision: number;
  invitedAt: string;
  sessionId: string;
  classId: string;
  className: string;
  teacherName: string | null;
  profileId: string;
  durationMinutes: number;
  startedAt: string;
  endsAt: string;
  scheduleId: string | null;
  scheduledStartAt: string | null;
}

export interface AvailableClassSession extends ClassSession {
  availability: "join" | "rejoin";
}

/** A class of the student's plan as the school portal shows it; `color` is "blue" where the plan has none. */
export interface JoinedClass {
  id: string;
  name: string;
  color: string;
  teacher: string;
  schedule_version: number;
}

/** The teacher's profile of a planned lesson, with the website list of its mode. */
export interface OccurrenceProfile {
  id: string;
  name: string;
  description: string;
  appMode: Mode;
  appExceptions: string[];
  webMode: Mode;
  webDomains: string[];
}

/** One planned lesson of the week on screen; the start and end are ISO 8601 UTC texts with milliseconds. */
export interface ScheduleOccurrence {
  scheduleId: string;
  classId: string;
  className: string;
  teacherName: string;
  profileId: string;
  profile: OccurrenceProfile | null;
  scheduledStartAt: string;
  scheduledEndAt: string;
  autoJoinEnabled: boolean;
}

export type ProtectionOverall = "unknown" | "healthy" | "attention" | "healing" | "degraded";

export interface ProtectionState {
  service: boolean;
  bridge: boolean;
  extension: string;
  browsers: BrowserStatus[];
  overall: ProtectionOverall;
  lastChecked: number | null;
}

export type Tab = "dashboard" | "schedule" | "school" | "settings";
