// The program as tests and people start it: its command line, its end, the record, scripted replies and
// the paths outside the backend.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { MAIN, startBackendStandIn } from "../client.mjs";
import { backendClient, seedClass, uniqueEmail, until, useStandIn } from "./support.mjs";

const standIn = useStandIn();

function run(args) {
  const child = spawn(process.execPath, [MAIN, ...args], { stdio: ["pipe", "pipe", "pipe"] });
  let errors = "";
  child.stderr.on("data", (chunk) => (errors += chunk));
  return once(child, "exit").then(([code]) => ({ code, errors }));
}

const api = (path, init = {}) =>
  fetch(`${standIn.url}${path}`, { ...init, headers: { apikey: standIn.publishableKey, ...(init.headers ?? {}) } });

test("a bad command line or a scenario that does not read ends the program with code 2 and the reason", async () => {
  const dir = mkdtempSync(join(tmpdir(), "standin-"));
  const broken = join(dir, "broken.json");
  writeFileSync(broken, "{ seed: ");
  const wrongPart = join(dir, "wrong.json");
  writeFileSync(wrongPart, JSON.stringify({ seed: { teachers: [] } }));
  const cases = [
    [["--port", "99999"], /--port/],
    [["--host", "0.0.0.0"], /unknown argument --host.*127\.0\.0\.1 only/],
    [["--scenario", join(dir, "missing.json")], /does not read/],
    [["--scenario", broken], /does not read/],
    [["--scenario", wrongPart], /no part teachers/],
  ];
  for (const [args, reason] of cases) {
    const { code, errors } = await run(args);
    assert.equal(code, 2, args.join(" "));
    assert.match(errors, reason);
  }
});

test("the ready line, a scenario, the request log and the end when standard input closes", async () => {
  const dir = mkdtempSync(join(tmpdir(), "standin-"));
  const scenario = join(dir, "scenario.json");
  const email = uniqueEmail("szenario");
  writeFileSync(
    scenario,
    JSON.stringify({
      seed: { students: [{ email, first_name: "Sara" }] },
      scripts: [
        {
          match: { function: "claim_student_role" },
          reply: { status: 503, json: { message: "busy" } },
          times: "always",
        },
      ],
    }),
  );
  const logged = [];
  const own = await startBackendStandIn({
    args: [
      "--scenario",
      scenario,
      "--log-requests",
      "--publishable-key",
      "sb_publishable_own",
      "--access-token-seconds",
      "120",
    ],
    onLine: (l) => logged.push(JSON.parse(l)),
  });
  assert.match(own.url, /^http:\/\/127\.0\.0\.1:\d+$/);
  assert.equal(own.controlUrl, `${own.url}/__control`);
  assert.equal(own.publishableKey, "sb_publishable_own");
  const options = await backendClient(own).rpc("email_login_options", { p_email: email });
  assert.equal(options.data.exists, true);
  const claimed = await fetch(`${own.url}/rest/v1/rpc/claim_student_role`, {
    method: "POST",
    headers: { apikey: own.publishableKey },
  });
  assert.equal(claimed.status, 503);
  await until(() => logged.length === 2, "the logged requests");
  assert.deepEqual(
    logged.map((e) => [e.function, e.status]),
    [
      ["email_login_options", 200],
      ["claim_student_role", 503],
    ],
  );
  const { students } = await own.control.seed({ students: [{ email: uniqueEmail("kurz") }] });
  assert.equal(students[0].session.expires_in, 120);
  const { code } = await own.stop();
  assert.equal(code, 0);
});

test("the default publishable key is the front end's test key; another key is refused", async () => {
  const env = readFileSync(new URL("../../../../frontend/.env.e2e", import.meta.url), "utf8");
  assert.ok(env.includes(`VITE_BACKEND_PUBLISHABLE_KEY=${standIn.publishableKey}\n`));
  const refused = await fetch(`${standIn.url}/auth/v1/health`, { headers: { apikey: "sb_publishable_other" } });
  assert.equal(refused.status, 401);
  assert.equal((await refused.json()).message, "Invalid API key");
  assert.equal((await api("/auth/v1/health")).status, 200);
});

test("analytics, crash-report and site paths are answered; any other path is 404; all are recorded", async () => {
  const { next } = await standIn.control.get("/requests");
  const posts = [
    ["/ingest/e/?compression=none", 200],
    ["/api/1/envelope/", 200],
    ["/site/auth-callback", 200],
    ["/rest/v2/users", 404],
    ["/graphql/v1", 404],
  ];
  for (const [path, status] of posts)
    assert.equal((await api(path, { method: "POST", body: "{}" })).status, status, path);
  const recorded = await standIn.control.requests({ since: next });
  assert.deepEqual(
    recorded.map((r) => [r.path, r.status]),
    posts.map(([p, s]) => [p.split("?")[0], s]),
  );
});

test("the record names the caller and keeps the body; the control API refuses pages", async () => {
  const { student } = await seedClass(standIn.control);
  const { next } = await standIn.control.get("/requests");
  await backendClient(standIn, { session: student.lena.session }).rpc("report_device_setup", {
    p_platform: "windows",
    p_app_version: "0.2.0",
    p_missing_browsers: [],
  });
  const [entry] = await standIn.control.requests({ since: next, function: "report_device_setup" });
  assert.deepEqual(entry.caller, { kind: "user", id: student.lena.id });
  assert.equal(entry.method, "POST");
  assert.equal(entry.headers.apikey, standIn.publishableKey);
  assert.match(entry.headers.authorization, /^Bearer ey/);
  assert.deepEqual(entry.json, { p_platform: "windows", p_app_version: "0.2.0", p_missing_browsers: [] });

  const fromPage = await fetch(`${standIn.controlUrl}/rows?table=users`, {
    headers: { origin: "http://127.0.0.1:5173" },
  });
  assert.equal(fromPage.status, 403);
  assert.equal(fromPage.headers.get("access-control-allow-origin"), null);
});

test("scripted replies: a status once, for one student only, n times, then the computed answer", async () => {
  const { student } = await seedClass(standIn.control, { students: ["lena", "tim"] });
  const lena = backendClient(standIn, { session: student.lena.session });
  const tim = backendClient(standIn, { session: student.tim.session });
  await standIn.control.script({
    match: { function: "get_my_active_session", student: student.lena.id },
    reply: { status: 500, json: { code: "XX000", details: null, hint: null, message: "kaputt" } },
    times: 2,
  });
  await standIn.control.script({
    match: { path: "/auth/v1/otp" },
    reply: {
      status: 429,
      json: { code: 429, error_code: "over_email_send_rate_limit", msg: "email rate limit exceeded" },
    },
  });

  assert.equal((await tim.rpc("get_my_active_session")).error, null, "another student gets the computed answer");
  for (let i = 0; i < 2; i += 1) assert.equal((await lena.rpc("get_my_active_session")).error?.message, "kaputt");
  assert.deepEqual((await lena.rpc("get_my_active_session")).data, []);

  const limited = await backendClient(standIn).auth.signInWithOtp({ email: uniqueEmail("viel") });
  assert.equal(limited.error?.status, 429);
  assert.match(limited.error.message, /rate limit/);
  assert.deepEqual(await standIn.control.get("/scripts"), []);

  // The second of three calls fails: the first passes the script by.
  await standIn.control.script({
    match: { function: "get_my_active_session", student: student.tim.id },
    reply: { status: 503, json: { message: "zweiter" } },
    skip: 1,
  });
  const answers = [];
  for (let i = 0; i < 3; i += 1) answers.push((await tim.rpc("get_my_active_session")).error?.message ?? null);
  assert.deepEqual(answers, [null, "zweiter", null]);
  assert.deepEqual(await standIn.control.get("/scripts"), []);
});

test("scripted replies: held until released, delayed, a raw body, and a dropped connection", async () => {
  const { student } = await seedClass(standIn.control);
  const client = backendClient(standIn, { session: student.lena.session });
  await standIn.control.script({ match: { function: "claim_student_role" }, reply: { hold: "claim" } });
  let settled = false;
  const held = client.rpc("claim_student_role").then((r) => ((settled = true), r));
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.equal(settled, false, "the reply waits for the release");
  assert.deepEqual(await standIn.control.release("claim"), { released: 1 });
  assert.equal((await held).error, null, "then the computed answer comes");

  await standIn.control.script({
    match: { path: "/site/*" },
    reply: { status: 200, body: "<html>ok</html>", headers: { "content-type": "text/html" }, delayMs: 20 },
  });
  const page = await fetch(`${standIn.url}/site/support`);
  assert.deepEqual([page.headers.get("content-type"), await page.text()], ["text/html", "<html>ok</html>"]);

  const { next } = await standIn.control.get("/requests");
  await standIn.control.script({ match: { function: "get_my_active_session" }, reply: { drop: true } });
  const dropped = await client.rpc("get_my_active_session");
  assert.match(dropped.error?.message ?? "", /fetch failed|socket|terminated/i);
  const [entry] = await standIn.control.requests({ since: next, function: "get_my_active_session" });
  assert.equal(entry.status, 0);

  const bad = await fetch(`${standIn.controlUrl}/script`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ match: {}, reply: {} }),
  });
  assert.equal(bad.status, 400);
  assert.match((await bad.json()).error, /names a function or a path/);
});
