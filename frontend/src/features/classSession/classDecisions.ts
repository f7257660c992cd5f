// The student's own answers to class sessions ("declined", "left"), kept per lesson key until the lesson's end.
import type { ClassSession } from "../../domain/types";
import {
  changeLessonMemory,
  deleteLocalDecision,
  localDecision,
  storeLocalDecision,
  type LocalDecision,
} from "../schedule/lessonMemory";
import { lessonKeyOf, occurrenceKeyOf } from "./sessionRecords";

export type DecisionKind = LocalDecision["kind"];

export function decisionOn(student: string, key: string | null): LocalDecision | null {
  return key ? localDecision(student, key) : null;
}

/** Remembers the answer to SESSION under its lesson key, until the session's end. */
export function rememberDecision(student: string, session: ClassSession, kind: DecisionKind): void {
  const key = lessonKeyOf(session);
  const expiresAt = Date.parse(session.endsAt);
  if (!key || !Number.isFinite(expiresAt)) return;
  storeLocalDecision(student, key, { kind, expiresAt, inviteRevision: session.inviteRevision });
}

export function forgetDecision(student: string, session: ClassSession): void {
  const key = lessonKeyOf(session);
  if (key) deleteLocalDecision(student, key);
}

/**
 * Whether the student's answer still holds for this invitation round: only a later revision asks again. An answer
 * stored without a revision takes the first one it is compared with.
 */
export function suppresses(student: string, session: ClassSession): boolean {
  const key = session.sessionId;
  const decision = decisionOn(student, key);
  if (!decision) return false;
  if (typeof decision.inviteRevision !== "number") {
    storeLocalDecision(student, key, { ...decision, inviteRevision: session.inviteRevision });
    return true;
  }
  return session.inviteRevision <= decision.inviteRevision;
}

/** An answer given to a planned lesson moves to its live session once the backend names one. */
export function followLiveSessions(student: string, sessions: readonly ClassSession[]): void {
  const moves = sessions.flatMap((s) => {
    const from = occurrenceKeyOf(s);
    return from && s.sessionId ? [{ from, to: s.sessionId }] : [];
  });
  if (moves.length === 0) return;
  changeLessonMemory(student, (memory) => {
    for (const { from, to } of moves) {
      const decision = memory.decisions[from];
      if (decision && !memory.decisions[to]) memory.decisions[to] = decision;
    }
  });
}
