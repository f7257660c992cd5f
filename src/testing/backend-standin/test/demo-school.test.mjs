// The demo school of a local run: the scenario `demo.mjs` writes loads into the program, the printed code
// signs the demo student in as the front end does it, and the teacher's commands start and end the session.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { startBackendStandIn } from "../client.mjs";
import { DEMO_CLASS, DEMO_STUDENT } from "../lib/demo-school.mjs";
import { backendClient, until } from "./support.mjs";

const DEMO = new URL("../demo.mjs", import.meta.url).pathname;
const demo = (...args) => promisify(execFile)(process.execPath, [DEMO, ...args]);

const school = {};
before(async () => {
  const scenario = join(mkdtempSync(join(tmpdir(), "demo-school-")), "school.json");
  const [email, code] = (await demo("scenario", scenario)).stdout.trim().split(" ");
  Object.assign(school, { email, code }, await startBackendStandIn({ args: ["--scenario", scenario] }));
});
after(() => school.stop?.());

async function signInWithPrintedCode() {
  const client = backendClient(school);
  const { data: login } = await client.rpc("email_login_options", { p_email: school.email });
  assert.deepEqual([login.exists, login.is_demo, login.has_password], [true, false, false]);
  const requested = await client.auth.signInWithOtp({ email: school.email, options: { shouldCreateUser: false } });
  assert.equal(requested.error, null);
  const verified = await client.auth.verifyOtp({ email: school.email, token: school.code, type: "email" });
  assert.equal(verified.error, null);
  return { client, user: verified.data.user };
}

test("the printed code signs the demo student in, again after a sign-out, and the class's week is theirs", async () => {
  assert.equal(school.email, DEMO_STUDENT.email);
  assert.match(school.code, /^\d{6}$/);
  const first = await signInWithPrintedCode();
  assert.deepEqual(first.user.user_metadata, { first_name: "Mia", last_name: "Muster" });
  const { data: classes } = await first.client.from("classes").select("name, teacher");
  assert.deepEqual(classes, [{ name: DEMO_CLASS.name, teacher: DEMO_CLASS.teacher }]);
  const { data: lessons } = await first.client.from("class_schedules").select("day, start_time").order("day");
  assert.deepEqual(
    lessons.map((l) => l.day),
    [1, 1, 2, 3, 4, 5],
  );
  await first.client.auth.signOut();

  const again = await signInWithPrintedCode();
  assert.equal(again.user.id, first.user.id);
  const wrong = await again.client.auth.verifyOtp({ email: school.email, token: "000000x", type: "email" });
  assert.equal(wrong.error?.code, "otp_expired");
});

test("the teacher's start invites the demo student; the end ends the session", async () => {
  const { client } = await signInWithPrintedCode();
  const started = await demo("start-session", school.controlUrl);
  assert.equal(started.stdout, "Frau Keller started a 45-minute session of 3b Mathematik (1 invited).\n");
  const invited = await until(async () => {
    const { data } = await client.from("session_participants").select("state, session_id");
    return data?.length === 1 && data[0];
  }, "the invitation");
  assert.equal(invited.state, "invited");

  assert.equal((await demo("end-session", school.controlUrl)).stdout, "Frau Keller ended the session.\n");
  const { data: sessions } = await client.from("live_sessions").select("status").eq("id", invited.session_id);
  assert.deepEqual(sessions, [{ status: "ended" }]);
  assert.equal((await demo("end-session", school.controlUrl)).stdout, "No session of 3b Mathematik runs.\n");
});

test("a seeded mailed code must be six digits", async () => {
  await assert.rejects(
    school.control.seed({ students: [{ email: "kurz@schule.example.ch", mail_code: "12345" }] }),
    /a mailed code is a text of six digits, not "12345"/,
  );
  assert.equal((await school.control.rows("users")).length, 1);
});
