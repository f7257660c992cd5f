// The service's six remote functions in the request form the service sends them.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { test } from "node:test";
import { seedClass, useStandIn } from "./support.mjs";

const standIn = useStandIn();
const deviceToken = () => randomBytes(32).toString("hex");

/** One call as the service makes it: POST, apikey, a Bearer (the key unless a user's token is given). */
async function call(fn, body, bearer = standIn.publishableKey) {
  const response = await fetch(`${standIn.url}/rest/v1/rpc/${fn}`, {
    method: "POST",
    headers: { apikey: standIn.publishableKey, authorization: `Bearer ${bearer}`, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, body: text === "" ? null : JSON.parse(text) };
}

const enroll = (session, token, label = "PC-LENA") =>
  call(
    "enroll_device",
    { p_label: label, p_platform: "windows", p_replaces: true, p_token: token },
    session.access_token,
  );

/** A Monday 08:00–08:45 Zurich lesson rule; the clock is moved to 08:10 of the Monday 2030-09-02. */
const MONDAY_0800 = Date.parse("2030-09-02T06:00:00Z");

async function plannedClass() {
  const seeded = await seedClass(standIn.control, {
    extra: {
      class_schedules: [
        {
          key: "rule",
          class_id: "class",
          profile_id: "profile",
          day: 1,
          start_time: "08:00",
          end_time: "08:45",
          timezone: "Europe/Zurich",
        },
      ],
      class_pauses: [{ class_id: "class", starts_on: "2030-10-07", ends_on: "2030-10-18" }],
    },
  });
  const token = deviceToken();
  assert.equal((await enroll(seeded.student.lena.session, token)).status, 204);
  return { ...seeded, token };
}

test("enroll_device takes only an access token the stand-in issued, and a token that no other account holds", async () => {
  const { student } = await seedClass(standIn.control, { students: ["lena", "tim"] });
  const token = deviceToken();
  const enrolled = await enroll(student.lena.session, token);
  assert.deepEqual(enrolled, { status: 204, body: null });
  assert.equal((await enroll(student.lena.session, token)).status, 204, "the same account may enrol again");

  const taken = await enroll(student.tim.session, token);
  assert.equal(taken.status, 400);
  assert.deepEqual(
    [taken.body.message, taken.body.ok, taken.body.error],
    ["device_token_taken", false, "device_token_taken"],
  );
  assert.ok(taken.body.server_time);

  const [head, payload] = student.lena.session.access_token.split(".");
  const handMade = await enroll({ access_token: `${head}.${payload}.c2lnbmF0dXJl` }, deviceToken());
  assert.equal(handMade.status, 401);
  assert.equal(typeof handMade.body.message, "string");
  const keyOnly = await call("enroll_device", {
    p_label: "PC",
    p_platform: "windows",
    p_replaces: false,
    p_token: deviceToken(),
  });
  assert.equal(keyOnly.status, 401);
  assert.equal((await enroll(student.lena.session, "zu-kurz")).body.message, "invalid_device_token");

  const devices = (await standIn.control.devices()).filter((d) => d.student_id === student.lena.id);
  assert.deepEqual(
    devices.map((d) => [d.token, d.label, d.platform]),
    [[token, "PC-LENA", "windows"]],
  );
});

test("get_device_plan gives the student's snapshot; an unknown device token gives invalid_device", async () => {
  const { student, token, ids } = await plannedClass();
  const { status, body } = await call("get_device_plan", { p_device_token: token });
  assert.equal(status, 200);
  assert.equal(body.ok, true);
  assert.ok(!Number.isNaN(Date.parse(body.server_time)));
  const plan = body.snapshot;
  assert.equal(plan.schema_version, 1);
  assert.deepEqual(plan.classes, [
    { id: ids.class, name: "Mathe 3b", color: "blue", teacher: "Frau Keller", schedule_version: 1 },
  ]);
  assert.deepEqual(plan.schedules, [
    {
      id: ids.rule,
      class_id: ids.class,
      profile_id: ids.profile,
      day: 1,
      start_time: "08:00",
      end_time: "08:45",
      timezone: "Europe/Zurich",
    },
  ]);
  assert.deepEqual(
    plan.teacher_profiles.map((p) => [p.id, p.app_mode, p.app_exceptions, p.ipad_vaults]),
    [[ids.profile, "allowlist", ["winword.exe"], []]],
  );
  assert.deepEqual(plan.pauses, [{ class_id: ids.class, starts_on: "2030-10-07", ends_on: "2030-10-18" }]);
  assert.deepEqual(plan.student_profiles, []);
  assert.ok(student.lena.id);

  const unknown = await call("get_device_plan", { p_device_token: deviceToken() });
  assert.deepEqual([unknown.status, unknown.body.ok, unknown.body.error], [200, false, "invalid_device"]);
  assert.ok(unknown.body.server_time);
});

test("get_device_lesson follows the weekly rule and the teacher's live session of the occurrence", async () => {
  const { token, ids } = await plannedClass();
  const ask = (start) =>
    call("get_device_lesson", { p_device_token: token, p_schedule_id: ids.rule, p_scheduled_start_at: start });
  const at = async (iso) => standIn.control.setClockOffset(Date.parse(iso) - Date.now());
  const start = new Date(MONDAY_0800).toISOString();
  try {
    await at("2030-09-02T05:50:00Z");
    assert.equal((await ask(start)).body.error, "not_started");
    await at("2030-09-02T06:10:00Z");
    const running = (await ask("2030-09-02T08:00:00.000+02:00")).body;
    assert.deepEqual(
      [
        running.ok,
        running.ends_at,
        running.scheduled_start_at,
        running.session_id,
        running.class_id,
        running.profile.id,
      ],
      [true, "2030-09-02T06:45:00.000Z", start, null, ids.class, ids.profile],
    );
    assert.equal((await ask("2030-09-03T06:00:00.000Z")).body.error, "not_participant", "a Tuesday is no occurrence");
    assert.equal(
      (await ask("2030-10-07T06:00:00.000Z")).body.error,
      "not_participant",
      "a paused Monday is none either",
    );

    const { session } = await standIn.control.teacher("start-session", {
      class_id: ids.class,
      profile_id: ids.profile,
      duration_minutes: 60,
      started_at: "2030-09-02T06:00:00.000Z",
      schedule_id: ids.rule,
      scheduled_start_at: start,
    });
    const live = (await ask(start)).body;
    assert.deepEqual([live.session_id, live.ends_at], [session.id, "2030-09-02T07:00:00.000Z"]);
    await standIn.control.teacher("end-session", { session_id: session.id });
    assert.equal((await ask(start)).body.error, "session_ended");
  } finally {
    await standIn.control.setClockOffset(0);
  }
});

test("get_device_session answers the lesson reply, then the teacher's end; other classes' sessions are not the student's", async () => {
  const { token, ids } = await plannedClass();
  const other = await seedClass(standIn.control, { students: ["max"] });
  const { session } = await standIn.control.teacher("start-session", {
    class_id: ids.class,
    profile_id: ids.profile,
    duration_minutes: 30,
  });
  const { session: foreign } = await standIn.control.teacher("start-session", {
    class_id: other.classId,
    profile_id: other.profileId,
  });
  const ask = (id) => call("get_device_session", { p_device_token: token, p_session_id: id });

  const reply = (await ask(session.id)).body;
  assert.deepEqual(Object.keys(reply).sort(), [
    "class_id",
    "ends_at",
    "ok",
    "profile",
    "schedule_id",
    "scheduled_start_at",
    "server_time",
    "session_id",
    "started_at",
  ]);
  assert.deepEqual(
    [reply.ok, reply.session_id, reply.ends_at, reply.profile.name],
    [true, session.id, session.ends_at, "Mathe"],
  );
  assert.equal((await ask(foreign.id)).body.error, "not_participant");
  await standIn.control.teacher("update-session", { session_id: session.id, changes: { duration_minutes: 50 } });
  assert.equal(
    (await ask(session.id)).body.ends_at,
    new Date(Date.parse(session.started_at) + 50 * 60_000).toISOString(),
  );
  await standIn.control.teacher("end-session", { session_id: session.id });
  assert.deepEqual([(await ask(session.id)).body.ok, (await ask(session.id)).body.error], [false, "session_ended"]);
});

test("ingest_device_log keeps the lines and acknowledges the last seq; ingest_heartbeat records", async () => {
  const { token } = await plannedClass();
  const line = (seq) =>
    JSON.stringify({
      v: 1,
      seq,
      prev: "",
      at: "2030-09-02T06:00:00.000Z",
      boot: "b",
      mono: 1,
      start: { version: "0.2.0" },
    });
  const first = await call("ingest_device_log", {
    p_device_token: token,
    p_entries: [line(1), line(2)],
    p_stream: "service",
  });
  assert.deepEqual([first.body.ok, first.body.seq], [true, 2]);
  const second = await call("ingest_device_log", { p_device_token: token, p_entries: [line(3)], p_stream: "service" });
  assert.equal(second.body.seq, 3);
  const broken = await call("ingest_device_log", {
    p_device_token: token,
    p_entries: [{ seq: 4 }],
    p_stream: "service",
  });
  assert.deepEqual([broken.body.ok, broken.body.error], [false, "invalid_entries"]);

  const beat = await call("ingest_heartbeat", {
    p_device_token: token,
    p_session_id: "s",
    p_seq: 7,
    p_service_up: true,
    p_ui_alive: true,
  });
  assert.deepEqual([beat.body.ok, beat.body.seq], [true, 7]);
  const device = (await standIn.control.devices()).find((d) => d.token === token);
  assert.deepEqual(
    device.lines.map((l) => [JSON.parse(l.text).seq, l.stream]),
    [
      [1, "service"],
      [2, "service"],
      [3, "service"],
    ],
  );
  assert.equal(device.acked_seq, 3);
  assert.deepEqual(
    [device.heartbeats.length, device.heartbeats[0].p_seq, device.heartbeats[0].p_ui_alive],
    [1, 7, true],
  );
  assert.equal(
    (await call("ingest_heartbeat", { p_device_token: deviceToken(), p_seq: 1 })).body.error,
    "invalid_device",
  );
});
