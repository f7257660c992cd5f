// The front end's remote functions, computed from the tables for the signed-in student.
import { hasEnded, profileForm } from "./plan.mjs";
import { json, raised } from "./reply.mjs";
import { classesOf, readerFor } from "./visibility.mjs";

const ROLE_OF_STATE = { active: "current", invited: "invite", ended: "rejoin" };

/** The running sessions of the student's classes, each with the student's role in it, newest first. */
function getMyActiveSession(world, { student }) {
  const { tables } = world;
  const classIds = classesOf(tables, student);
  const rows = [];
  for (const session of tables.select("live_sessions", (s) => classIds.has(s.class_id) && !hasEnded(world, s))) {
    const participation = tables.find(
      "session_participants",
      (p) => p.session_id === session.id && p.student_id === student,
    );
    const cls = tables.byId("classes", session.class_id);
    rows.push({
      participant_id: participation?.id ?? null,
      role: participation ? (ROLE_OF_STATE[participation.state] ?? "available") : "available",
      invite_revision: participation?.invite_revision ?? null,
      invited_at: participation?.invited_at ?? null,
      session_id: session.id,
      class_id: session.class_id,
      class_name: cls?.name ?? null,
      teacher_name: cls?.teacher ?? null,
      profile_id: session.profile_id,
      duration_minutes: session.duration_minutes,
      started_at: session.started_at,
      ends_at: session.ends_at,
      schedule_id: session.schedule_id,
      scheduled_start_at: session.scheduled_start_at,
    });
  }
  rows.sort((a, b) => Date.parse(b.started_at) - Date.parse(a.started_at));
  return json(200, rows);
}

function getSessionProfile(world, { student, args }) {
  const canRead = readerFor(world.tables, student);
  const rows = world.tables.select(
    "teacher_profiles",
    (p) => p.id === args.p_profile_id && canRead("teacher_profiles", p),
  );
  return json(200, rows.map(profileForm));
}

function rejoinSession(world, { student, args }) {
  const { tables } = world;
  const session = tables.byId("live_sessions", args.p_session_id);
  if (!session || !classesOf(tables, student).has(session.class_id))
    return json(200, { ok: false, error: "not_member" });
  if (hasEnded(world, session)) return json(200, { ok: false, error: "session_ended" });
  const mine = (p) => p.session_id === session.id && p.student_id === student;
  const changes = { state: "active", client_version: args.p_client_version ?? null };
  let participation = tables.find("session_participants", mine);
  if (participation) [participation] = tables.update("session_participants", mine, changes);
  else {
    participation = tables.insert("session_participants", {
      session_id: session.id,
      student_id: student,
      invite_revision: 1,
      invited_at: world.clock.iso(),
      ...changes,
    });
  }
  return json(200, { ok: true, participant_id: participation.id });
}

function joinClassByCode(world, { student, args }) {
  const { tables } = world;
  const cls = tables.find("classes", (c) => c.join_code !== null && c.join_code === args.p_join_code);
  if (!cls) return raised("invalid_join_code");
  if (!classesOf(tables, student).has(cls.id))
    tables.insert("class_memberships", { class_id: cls.id, student_id: student });
  return json(200, { ok: true, class_id: cls.id, class_name: cls.name });
}

function leaveClass(world, { student, args }) {
  const { tables } = world;
  const classId = args.p_class_id;
  if (!classesOf(tables, student).has(classId)) return raised("not_member");
  tables.remove("class_memberships", (m) => m.class_id === classId && m.student_id === student);
  const running = new Set(
    tables.select("live_sessions", (s) => s.class_id === classId && !hasEnded(world, s)).map((s) => s.id),
  );
  const ended = tables.update(
    "session_participants",
    (p) => p.student_id === student && running.has(p.session_id) && (p.state === "active" || p.state === "invited"),
    { state: "ended" },
  );
  return json(200, { ok: true, ended_sessions: [...new Set(ended.map((p) => p.session_id))] });
}

function claimStudentRole(world, { student }) {
  world.accounts.byId(student).student_role = true;
  return json(200, { ok: true, role: "student" });
}

function emailLoginOptions(world, { args }) {
  const account = typeof args.p_email === "string" ? world.accounts.byEmail(args.p_email) : undefined;
  return json(200, {
    exists: Boolean(account),
    has_password: Boolean(account?.password),
    is_demo: Boolean(account?.is_demo),
    password_setup_required: Boolean(
      account && !account.password && account.user_metadata.password_setup_required === true,
    ),
    providers: account ? [account.provider] : [],
  });
}

function reportDeviceSetup(world, { args }) {
  if (typeof args.p_platform !== "string" || !Array.isArray(args.p_missing_browsers)) {
    return raised("invalid_device_setup");
  }
  return json(200, { ok: true });
}

/** name -> {access, run}; "user" functions need a signed-in student, "key" ones the publishable key. */
export const STUDENT_FUNCTIONS = {
  get_my_active_session: { access: "user", run: getMyActiveSession },
  get_session_profile: { access: "user", run: getSessionProfile },
  rejoin_session: { access: "user", run: rejoinSession },
  join_class_by_code: { access: "user", run: joinClassByCode },
  leave_class: { access: "user", run: leaveClass },
  claim_student_role: { access: "user", run: claimStudentRole },
  email_login_options: { access: "key", run: emailLoginOptions },
  report_device_setup: { access: "user", run: reportDeviceSetup },
};
