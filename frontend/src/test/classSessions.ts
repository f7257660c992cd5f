// A class session for screen and store tests: "3a Mathematik" of Frau Keller, 10:00 to 10:45 in Zurich.
import type { ClassSession } from "../domain/types";

export function classSession(changes: Partial<ClassSession> = {}): ClassSession {
  return {
    participantId: "p1",
    participantState: "invited",
    inviteRevision: 1,
    invitedAt: "2026-12-14T09:00:00.000Z",
    sessionId: "s1",
    classId: "c1",
    className: "3a Mathematik",
    teacherName: "Frau Keller",
    profileId: "tp-mathe",
    durationMinutes: 45,
    startedAt: "2026-12-14T09:00:00.000Z",
    endsAt: "2026-12-14T09:45:00.000Z",
    scheduleId: null,
    scheduledStartAt: null,
    ...changes,
  };
}
