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

export interface JoinedClass {
  id: string;
  name: string;
  color: string;
  teacher: string;
}

export interface ScheduleOccurrence {
  key: string;
  scheduleId: string;
  classId: string;
  profileId: string;
  startsAt: string;
  endsAt: string;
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
