// The front end's remote functions and the edge function, computed from the tables for the caller.
import assert from "node:assert/strict";
import { test } from "node:test";
import { backendClient, seedClass, uniqueEmail, useStandIn } from "./support.mjs";

const standIn = useStandIn();
const minutesFromNow = (m) => new Date(Date.now() + m * 60_000).toISOString();

test("get_my_active_session gives each running session of the student's classes with the student's role", async () => {
  const { student, ids } = await seedClass(standIn.control, {
    students: ["lena", "tim"],
    extra: {
      classes: [{ key: "foreign", name: "Fremd", teacher: "Herr Roth" }],
      class_memberships: [{ class_id: "foreign", student_id: "tim" }],
      live_sessions: [
        { key: "current", class_id: "class", profile_id: "profile", started_at: minutesFromNow(-40) },
        { key: "invite", class_id: "class", profile_id: "profile", started_at: minutesFromNow(-30) },
        { key: "available", class_id: "class", profile_id: "profile", started_at: minutesFromNow(-20) },
        { key: "rejoin", class_id: "class", profile_id: "profile", started_at: minutesFromNow(-10) },
        {
          key: "over",
          class_id: "class",
          profile_id: "profile",
          started_at: minutesFromNow(-60),
          duration_minutes: 30,
        },
        { key: "stopped", class_id: "class", profile_id: "profile", status: "ended" },
        { key: "foreignSession", class_id: "foreign", profile_id: "profile" },
      ],
      session_participants: [
        { key: "p1", session_id: "current", student_id: "lena", state: "active" },
        { key: "p2", session_id: "invite", student_id: "lena", state: "invited", invite_revision: 3 },
        { key: "p4", session_id: "rejoin", student_id: "lena", state: "ended" },
        { session_id: "over", student_id: "lena", state: "active" },
        { session_id: "available", student_id: "tim", state: "active" },
      ],
    },
  });
  const { data, error } = await backendClient(standIn, { session: student.lena.session }).rpc("get_my_active_session");
  assert.equal(error, null);
  const roles = data.map((row) => [row.session_id, row.role, row.participant_id, row.invite_revision]);
  assert.deepEqual(roles, [
    [ids.rejoin, "rejoin", ids.p4, 1],
    [ids.available, "available", null, null],
    [ids.invite, "invite", ids.p2, 3],
    [ids.current, "current", ids.p1, 1],
  ]);
  const row = data.at(-1);
  assert.deepEqual(
    [row.class_id, row.class_name, row.teacher_name, row.profile_id, row.duration_minutes, row.schedule_id],
    [ids.class, "Mathe 3b", "Frau Keller", ids.profile, 45, null],
  );
});

test("rejoin_session joins a running session and answers session_ended after its end", async () => {
  const { student, ids } = await seedClass(standIn.control, {
    extra: { live_sessions: [{ key: "session", class_id: "class", profile_id: "profile" }] },
  });
  const client = backendClient(standIn, { session: student.lena.session });
  const joined = await client.rpc("rejoin_session", { p_session_id: ids.session, p_client_version: "0.2.0" });
  assert.equal(joined.data.ok, true);
  const rows = (await standIn.control.rows("session_participants")).filter((p) => p.session_id === ids.session);
  assert.deepEqual(
    rows.map((p) => [p.student_id, p.state, p.client_version]),
    [[student.lena.id, "active", "0.2.0"]],
  );

  await standIn.control.teacher("end-session", { session_id: ids.session });
  const late = await client.rpc("rejoin_session", { p_session_id: ids.session, p_client_version: "0.2.0" });
  assert.deepEqual(late.data, { ok: false, error: "session_ended" });
});

test("leave_class ends the student's participations in the class's running sessions and lists them", async () => {
  const { student, ids } = await seedClass(standIn.control, {
    extra: {
      live_sessions: [
        { key: "running", class_id: "class", profile_id: "profile" },
        { key: "invited", class_id: "class", profile_id: "profile" },
        { key: "stopped", class_id: "class", profile_id: "profile", status: "ended" },
      ],
      session_participants: [
        { session_id: "running", student_id: "lena", state: "active" },
        { session_id: "invited", student_id: "lena", state: "invited" },
        { session_id: "stopped", student_id: "lena", state: "active" },
      ],
    },
  });
  const client = backendClient(standIn, { session: student.lena.session });
  const left = await client.rpc("leave_class", { p_class_id: ids.class });
  assert.equal(left.error, null);
  assert.deepEqual(left.data.ended_sessions.sort(), [ids.running, ids.invited].sort());
  assert.deepEqual(await client.rpc("get_my_active_session").then((r) => r.data), []);
  const again = await client.rpc("leave_class", { p_class_id: ids.class });
  assert.equal(again.error?.message, "not_member");
});

test("join_class_by_code takes the code as the front end sends it, upper case", async () => {
  const { student } = await seedClass(standIn.control);
  const seeded = await standIn.control.seed({ classes: [{ key: "other", name: "Englisch", teacher: "Mr Brown" }] });
  const cls = (await standIn.control.rows("classes")).find((c) => c.id === seeded.ids.other);
  const client = backendClient(standIn, { session: student.lena.session });
  assert.equal(
    (await client.rpc("join_class_by_code", { p_join_code: cls.join_code.toLowerCase() })).error?.message,
    "invalid_join_code",
  );
  const joined = await client.rpc("join_class_by_code", { p_join_code: cls.join_code });
  assert.equal(joined.error, null);
  const classes = await client.from("classes").select("name");
  assert.deepEqual(classes.data.map((c) => c.name).sort(), ["Englisch", "Mathe 3b"]);
});

test("the functions a signed-in student needs refuse the publishable key alone; email_login_options does not", async () => {
  const anonymous = backendClient(standIn);
  for (const fn of ["get_my_active_session", "claim_student_role", "report_device_setup"]) {
    const { error } = await anonymous.rpc(fn);
    assert.equal(error?.code, "42501", fn);
  }
  const options = await anonymous.rpc("email_login_options", { p_email: uniqueEmail("niemand") });
  assert.deepEqual(options.data, {
    exists: false,
    has_password: false,
    is_demo: false,
    password_setup_required: false,
    providers: [],
  });
  const unknown = await anonymous.rpc("get_everything");
  assert.equal(unknown.error?.code, "PGRST202");
});

test("claim_student_role, report_device_setup and get_session_profile as the student", async () => {
  const { student, ids } = await seedClass(standIn.control, {
    extra: {
      live_sessions: [{ class_id: "class", profile_id: "profile" }],
      teacher_profiles: [{ key: "hidden", id: `hidden-${Date.now()}`, name: "Fremd" }],
    },
  });
  const client = backendClient(standIn, { session: student.lena.session });
  assert.equal((await client.rpc("claim_student_role")).error, null);
  const setup = await client.rpc("report_device_setup", {
    p_platform: "windows",
    p_app_version: "0.2.0",
    p_missing_browsers: ["firefox"],
  });
  assert.equal(setup.error, null);
  const profile = await client.rpc("get_session_profile", { p_profile_id: ids.profile });
  assert.deepEqual(
    profile.data.map((p) => [p.id, p.name, p.app_mode, p.app_exceptions]),
    [[ids.profile, "Mathe", "allowlist", ["winword.exe"]]],
  );
  assert.deepEqual((await client.rpc("get_session_profile", { p_profile_id: ids.hidden })).data, []);
});

test("the edge function delete-account removes the caller's account and rows", async () => {
  const { student, ids } = await seedClass(standIn.control, {
    extra: { profiles: [{ id: `del-${Date.now()}`, user_id: "lena", name: "Weg" }] },
  });
  const { id, session } = student.lena;
  const refused = await backendClient(standIn).functions.invoke("delete-account");
  assert.ok(refused.error, "not without a signed-in student");
  const client = backendClient(standIn, { session });
  const { data, error } = await client.functions.invoke("delete-account");
  assert.equal(error, null);
  assert.equal(data.error, undefined);
  for (const table of ["users", "profiles", "class_memberships"]) {
    const rows = await standIn.control.rows(table);
    assert.ok(!rows.some((r) => r.id === id || r.user_id === id || r.student_id === id), table);
  }
  assert.ok(
    (await standIn.control.rows("classes")).some((c) => c.id === ids.class),
    "the class stays",
  );
  const refresh = await backendClient(standIn).auth.refreshSession({ refresh_token: session.refresh_token });
  assert.ok(refresh.error);
});
