// The service's six remote functions. Every JSON reply carries "ok" and "server_time"; a device token that
// names no enrolled device answers "invalid_device".
import { hasEnded, lessonReply, occurrenceAt, studentSnapshot } from "./plan.mjs";
import { empty, json, raised } from "./reply.mjs";
import { classesOf } from "./visibility.mjs";

export const MIN_DEVICE_TOKEN_BYTES = 32;

const failure = (world, error) => json(200, { ok: false, error, server_time: world.clock.iso() });

// enroll_device refuses with the table service's error status; its body carries the common members too.
function refusal(world, error) {
  const reply = raised(error);
  return { ...reply, json: { ...reply.json, ok: false, error, server_time: world.clock.iso() } };
}

function withDevice(world, args, then) {
  const device = world.devices.get(args.p_device_token);
  if (!device || !world.accounts.byId(device.student_id)) return failure(world, "invalid_device");
  return then(device);
}

function enrollDevice(world, { student, args }) {
  const token = args.p_token;
  if (typeof token !== "string" || Buffer.byteLength(token) < MIN_DEVICE_TOKEN_BYTES)
    return refusal(world, "invalid_device_token");
  const enrolled = world.devices.enroll({
    token,
    student,
    label: typeof args.p_label === "string" ? args.p_label : null,
    platform: typeof args.p_platform === "string" ? args.p_platform : null,
    replaces: args.p_replaces === true,
  });
  if (enrolled.error) return refusal(world, enrolled.error);
  return empty(204);
}

function getDevicePlan(world, { args }) {
  return withDevice(world, args, (device) =>
    json(200, { ok: true, server_time: world.clock.iso(), snapshot: studentSnapshot(world, device.student_id) }),
  );
}

// A planned lesson: the teacher's live session of that occurrence when there is one, else the occurrence of
// the class's weekly rule while it runs.
function getDeviceLesson(world, { args }) {
  return withDevice(world, args, (device) => {
    const { tables } = world;
    const rule = tables.byId("class_schedules", args.p_schedule_id);
    if (!rule || !classesOf(tables, device.student_id).has(rule.class_id)) return failure(world, "not_participant");
    const start = Date.parse(args.p_scheduled_start_at);
    if (Number.isNaN(start)) return failure(world, "not_participant");
    const session = tables.find(
      "live_sessions",
      (s) => s.schedule_id === rule.id && s.scheduled_start_at !== null && Date.parse(s.scheduled_start_at) === start,
    );
    if (session) {
      if (hasEnded(world, session)) return failure(world, "session_ended");
      return json(200, lessonReply(world, { ...session, session_id: session.id }));
    }
    const occurrence = occurrenceAt(tables, rule, start);
    if (!occurrence) return failure(world, "not_participant");
    const now = world.clock.now();
    if (now < occurrence.start) return failure(world, "not_started");
    if (now >= occurrence.end) return failure(world, "session_ended");
    const startText = new Date(occurrence.start).toISOString();
    return json(
      200,
      lessonReply(world, {
        ends_at: new Date(occurrence.end).toISOString(),
        schedule_id: rule.id,
        scheduled_start_at: startText,
        class_id: rule.class_id,
        started_at: startText,
        profile_id: rule.profile_id,
      }),
    );
  });
}

function getDeviceSession(world, { args }) {
  return withDevice(world, args, (device) => {
    const { tables } = world;
    const session = tables.byId("live_sessions", args.p_session_id);
    const takesPart =
      session &&
      (classesOf(tables, device.student_id).has(session.class_id) ||
        tables.find("session_participants", (p) => p.session_id === session.id && p.student_id === device.student_id));
    if (!takesPart) return failure(world, "not_participant");
    if (Date.parse(session.started_at) > world.clock.now()) return failure(world, "not_started");
    if (hasEnded(world, session)) return failure(world, "session_ended");
    return json(200, lessonReply(world, { ...session, session_id: session.id }));
  });
}

function readsAsLogbookLine(text) {
  if (typeof text !== "string") return false;
  try {
    const line = JSON.parse(text);
    return Number.isSafeInteger(line?.seq) && line.seq >= 1;
  } catch {
    return false;
  }
}

function ingestDeviceLog(world, { args }) {
  return withDevice(world, args, (device) => {
    const entries = args.p_entries;
    if (!Array.isArray(entries) || !entries.every(readsAsLogbookLine)) return failure(world, "invalid_entries");
    const seq = world.devices.addLines(device, entries, typeof args.p_stream === "string" ? args.p_stream : null);
    return json(200, { ok: true, seq, server_time: world.clock.iso() });
  });
}

function ingestHeartbeat(world, { args }) {
  return withDevice(world, args, (device) => {
    const { p_device_token: _token, ...heartbeat } = args;
    world.devices.addHeartbeat(device, heartbeat);
    return json(200, { ok: true, seq: args.p_seq ?? null, server_time: world.clock.iso() });
  });
}

/** name -> {access, run}; enroll_device needs a signed-in student's access token, the others the key. */
export const DEVICE_FUNCTIONS = {
  enroll_device: { access: "user", run: enrollDevice },
  get_device_plan: { access: "key", run: getDevicePlan },
  get_device_lesson: { access: "key", run: getDeviceLesson },
  get_device_session: { access: "key", run: getDeviceSession },
  ingest_device_log: { access: "key", run: ingestDeviceLog },
  ingest_heartbeat: { access: "key", run: ingestHeartbeat },
};
