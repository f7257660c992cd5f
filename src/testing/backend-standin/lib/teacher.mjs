// What a teacher does, acted out by the control API. The writes go through the same table layer as the
// clients', so they reach realtime subscribers like any other write.
import { hasEnded } from "./plan.mjs";

const DEFAULT_LESSON_MINUTES = 45;

function need(value, what) {
  if (value === undefined || value === null) throw new Error(`${what} is missing`);
  return value;
}

function sessionOf(tables, id) {
  const session = tables.byId("live_sessions", need(id, "session_id"));
  if (!session) throw new Error(`no live session ${id}`);
  return session;
}

/**
 * Starts a live session for a class, ad hoc or for a planned occurrence (schedule_id and
 * scheduled_start_at), and invites the class's students (all of them, or the listed ones).
 */
export function startSession(
  world,
  {
    class_id,
    profile_id,
    duration_minutes = DEFAULT_LESSON_MINUTES,
    started_at,
    schedule_id = null,
    scheduled_start_at = null,
    invite,
  },
) {
  const { tables, clock } = world;
  if (!tables.byId("classes", need(class_id, "class_id"))) throw new Error(`no class ${class_id}`);
  const start = started_at ?? clock.iso();
  const session = tables.insert("live_sessions", {
    class_id,
    status: "running",
    profile_id: need(profile_id, "profile_id"),
    duration_minutes,
    started_at: start,
    ends_at: new Date(Date.parse(start) + duration_minutes * 60_000).toISOString(),
    schedule_id,
    scheduled_start_at,
  });
  const members = tables.select("class_memberships", (m) => m.class_id === class_id).map((m) => m.student_id);
  const invited = Array.isArray(invite) ? members.filter((id) => invite.includes(id)) : members;
  const participants = invited.map((student_id) =>
    tables.insert("session_participants", {
      session_id: session.id,
      student_id,
      state: "invited",
      invite_revision: 1,
      invited_at: clock.iso(),
    }),
  );
  return { session, participants };
}

/** Invites once more: every participation that is not active (or only the student's) gets the next revision. */
export function renewInvitation(world, { session_id, student_id }) {
  const { tables, clock } = world;
  const session = sessionOf(tables, session_id);
  const changed = [];
  for (const p of tables.select("session_participants", (p) => p.session_id === session.id && p.state !== "active")) {
    if (student_id !== undefined && p.student_id !== student_id) continue;
    changed.push(
      ...tables.update("session_participants", (row) => row.id === p.id, {
        state: "invited",
        invite_revision: (p.invite_revision ?? 1) + 1,
        invited_at: clock.iso(),
      }),
    );
  }
  return { participants: changed };
}

/** Ends a live session early: the session and every open participation end now. */
export function endSession(world, { session_id }) {
  const { tables, clock } = world;
  const session = sessionOf(tables, session_id);
  if (hasEnded(world, session) && session.status === "ended") return { session };
  const [ended] = tables.update("live_sessions", (s) => s.id === session.id, {
    status: "ended",
    ended_at: clock.iso(),
  });
  tables.update("session_participants", (p) => p.session_id === session.id && p.state !== "ended", { state: "ended" });
  return { session: ended };
}

/** Changes a running session: its profile, its end or its length. */
export function updateSession(world, { session_id, changes = {} }) {
  const { tables } = world;
  const session = sessionOf(tables, session_id);
  const allowed = ["profile_id", "ends_at", "duration_minutes"];
  for (const column of Object.keys(changes))
    if (!allowed.includes(column)) throw new Error(`a teacher does not change ${column}`);
  const next = { ...changes };
  if (next.duration_minutes !== undefined && next.ends_at === undefined) {
    next.ends_at = new Date(Date.parse(session.started_at) + next.duration_minutes * 60_000).toISOString();
  }
  const [updated] = tables.update("live_sessions", (s) => s.id === session.id, next);
  return { session: updated };
}

export function updateClass(world, { class_id, changes = {} }) {
  const { tables } = world;
  if (!tables.byId("classes", need(class_id, "class_id"))) throw new Error(`no class ${class_id}`);
  const [updated] = tables.update("classes", (c) => c.id === class_id, changes);
  return { class: updated };
}

export function addMember(world, { class_id, student_id, auto_join = false }) {
  const { tables } = world;
  if (!tables.byId("classes", need(class_id, "class_id"))) throw new Error(`no class ${class_id}`);
  if (!world.accounts.byId(need(student_id, "student_id"))) throw new Error(`no student ${student_id}`);
  const existing = tables.find("class_memberships", (m) => m.class_id === class_id && m.student_id === student_id);
  return { membership: existing ?? tables.insert("class_memberships", { class_id, student_id, auto_join }) };
}

export function dropMember(world, { class_id, student_id }) {
  const removed = world.tables.remove(
    "class_memberships",
    (m) => m.class_id === class_id && m.student_id === student_id,
  );
  return { removed: removed.length };
}
