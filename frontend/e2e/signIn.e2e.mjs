// Signed in through the backend stand-in: a stored session, an OAuth callback, refresh and sign-out.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { callsOf, SESSION_KEY, shots, uiLogLines, uniqueEmail, until, useE2e } from "./harness.mjs";

const e2e = useE2e();

const mainView = (page) => page.getByRole("navigation", { name: "Hauptnavigation" }).waitFor();
const callersOf = async (since, fn) =>
  (await e2e.requests({ since, function: fn, method: "POST" })).map((r) => r.caller);

test("a stored session opens the main view; the role claim and the device registration go out as that student", async () => {
  const since = await e2e.nextRequestIndex();
  const student = await e2e.seedStudent();
  const { context, page, errors } = await e2e.openSignedIn(student);
  await mainView(page);
  assert.equal(await page.getByRole("button", { name: "Konto" }).textContent(), "LM");
  // Other test files use the same stand-in at the same time: only this student's claims count.
  const claims = async () => (await callersOf(since, "claim_student_role")).filter((c) => c.id === student.id);
  await until(async () => (await claims()).length > 0, "the role claim");
  assert.deepEqual(await claims(), [{ kind: "user", id: student.id }]);
  const registrations = await until(
    () => callsOf(page, "register_device_account").then((c) => c.length && c),
    "the registration",
  );
  assert.equal(registrations[0].accessToken, student.session.access_token);
  const lines = await uiLogLines(page);
  assert.ok(lines.includes(`[App:sessionEffect] session=${student.id}`), lines.join("\n"));
  await page.screenshot({ path: join(shots, "signed-in.png") });
  assert.deepEqual(errors, []);
  await context.close();
});

test("an OAuth callback exchanges the code with the page's verifier and signs the student in", async () => {
  const since = await e2e.nextRequestIndex();
  const email = uniqueEmail("anna");
  const { context, page, errors } = await e2e.openApp();
  await page.getByRole("button", { name: "Loslegen" }).waitFor();
  const callback = await e2e.completeOAuth(page, {
    provider: "azure",
    email,
    user_metadata: { name: "Anna Maria Muster" },
  });
  // A new account: the page leaves the sign-in screen for the next gate.
  await page.getByRole("button", { name: "Loslegen" }).waitFor({ state: "detached" });
  const known = await until(
    () => page.evaluate(() => localStorage.getItem("vantoro-known-account:127.0.0.1")),
    "the signed-in account",
  );
  assert.equal(JSON.parse(known).email, email);
  // Other test files use the same stand-in at the same time: only the exchange of this callback's code counts.
  const code = new URL(callback).searchParams.get("code");
  const exchanges = (await e2e.requests({ since, path: "/auth/v1/token", method: "POST" })).filter(
    (r) => r.json?.auth_code === code,
  );
  assert.deepEqual(
    exchanges.map((r) => [r.query.grant_type, r.status]),
    [["pkce", 200]],
  );
  const session = JSON.parse(await page.evaluate((key) => localStorage.getItem(key), SESSION_KEY));
  assert.equal(session.user.email, email);
  assert.equal(session.user.app_metadata.provider, "azure");
  assert.deepEqual(errors, []);
  await context.close();
});

test("a provider error in the callback leaves the sign-in screen as it is", async () => {
  const { context, page, consoleLines } = await e2e.openApp();
  await page.getByRole("button", { name: "Loslegen" }).waitFor();
  await e2e.completeOAuth(page, { error: "access_denied", error_description: "Abgebrochen" });
  await until(() => consoleLines.some((line) => line.includes("[OAuth] Provider-Fehler:")), "the console line");
  assert.ok(await page.getByRole("button", { name: "Loslegen" }).isVisible());
  await context.close();
});

test("an expired stored session is refreshed at once; a revoked one signs the page out", async () => {
  const student = await e2e.seedStudent();
  const since = await e2e.nextRequestIndex();
  const stale = await e2e.control.session(student.id, -60);
  const fresh = await e2e.openSignedIn(student, { storage: { [SESSION_KEY]: JSON.stringify(stale) } });
  await mainView(fresh.page);
  // Other test files use the same stand-in at the same time: only the refresh of this session counts.
  const refreshes = await until(async () => {
    const found = (await e2e.requests({ since, path: "/auth/v1/token", method: "POST" })).filter(
      (r) => r.json?.refresh_token === stale.refresh_token,
    );
    return found.length > 0 && found;
  }, "the refresh");
  assert.deepEqual(
    refreshes.map((r) => [r.query.grant_type, r.status]),
    [["refresh_token", 200]],
  );
  await fresh.context.close();

  const expired = await e2e.control.session(student.id, -60);
  await e2e.control.revoke(student.id);
  const revoked = await e2e.openSignedIn(student, { storage: { [SESSION_KEY]: JSON.stringify(expired) } });
  await revoked.page.getByRole("button", { name: "Loslegen" }).waitFor();
  assert.equal(await revoked.page.evaluate((key) => localStorage.getItem(key), SESSION_KEY), null);
  await revoked.context.close();
});

test("signing out ends this device's session at the backend", async () => {
  const student = await e2e.seedStudent();
  const since = await e2e.nextRequestIndex();
  const { context, page, errors } = await e2e.openSignedIn(student);
  await mainView(page);
  await page.getByRole("button", { name: "Konto" }).click();
  await page.getByRole("menuitem", { name: "Abmelden" }).click();
  await page.getByRole("button", { name: "Loslegen" }).waitFor();
  const logout = await until(
    async () =>
      (await e2e.requests({ since, path: "/auth/v1/logout", method: "POST" })).find((r) => r.caller.id === student.id),
    "the sign-out",
  );
  assert.deepEqual(
    [logout.query.scope, logout.caller, logout.status],
    ["local", { kind: "user", id: student.id }, 204],
  );
  const refresh = await fetch(`${e2e.backendUrl}/auth/v1/token?grant_type=refresh_token`, {
    method: "POST",
    headers: { apikey: "sb_publishable_tttt000000000000000000000000000", "content-type": "application/json" },
    body: JSON.stringify({ refresh_token: student.session.refresh_token }),
  });
  assert.equal(refresh.status, 400, "the signed-out session's refresh token no longer counts");
  assert.deepEqual(errors, []);
  await context.close();
});

test("a new student signs up on the sign-in screen with the code the backend mailed", async () => {
  const email = uniqueEmail("nora");
  const { context, page, errors } = await e2e.openApp();
  await page.getByRole("button", { name: "Loslegen" }).click();
  await page.getByLabel("Schul-E-Mail-Adresse").fill(email);
  await page.getByRole("button", { name: "Weiter" }).click();
  await page.getByLabel("Vorname").fill("Nora");
  await page.getByLabel("Nachname").fill("Neu");
  await page.screenshot({ path: join(shots, "sign-up-register.png") });
  await page.getByRole("button", { name: "Code anfordern" }).click();
  await page.getByLabel("Ziffer 1").waitFor();
  assert.equal(await page.getByRole("status").textContent(), "Code wurde gesendet.");
  assert.ok(await page.getByRole("button", { name: /^Erneut senden \(\d+s\)$/ }).isDisabled());
  assert.equal(await page.evaluate(() => localStorage.getItem("vantoro-pending-signup")), "email");
  await page.screenshot({ path: join(shots, "sign-up-code.png") });
  const code = await until(() => e2e.lastMailedCode(email).catch(() => null), "the mailed code");
  await page.getByLabel("Ziffer 1").fill(code);
  await page.getByRole("button", { name: "Loslegen" }).waitFor({ state: "detached" });
  await page.getByLabel("Ziffer 1").waitFor({ state: "detached" });
  const known = JSON.parse(await page.evaluate(() => localStorage.getItem("vantoro-known-account:127.0.0.1")));
  // The device is registered for the new account and the service told who is signed in.
  const session = JSON.parse(await page.evaluate((key) => localStorage.getItem(key), SESSION_KEY));
  await until(async () => (await callsOf(page, "lesson_settings")).length > 0, "the signed-in state at the service");
  assert.deepEqual(await callsOf(page, "register_device_account"), [
    { accessToken: session.access_token, deviceToken: null },
  ]);
  assert.deepEqual(await callsOf(page, "lesson_settings"), [{ student: known.id, autoJoin: {}, signedIn: true }]);
  assert.equal(await page.evaluate(() => localStorage.getItem("vantoro-pending-signup")), null);
  assert.deepEqual(
    [known.email, known.user_metadata.first_name, known.user_metadata.last_name],
    [email, "Nora", "Neu"],
  );
  assert.equal(known.user_metadata.app_source, "student_desktop");
  // The name gate finds the names in the new account's metadata and writes them into its users row.
  await until(async () => {
    const row = (await e2e.control.rows("users")).find((user) => user.id === known.id);
    return row?.first_name === "Nora" && row.last_name === "Neu";
  }, "the names in the users row");
  await page.screenshot({ path: join(shots, "signed-up.png") });
  assert.deepEqual(errors, []);
  await context.close();
});

test("Google in the system browser: the page opens the authorisation address, the callback signs in", async () => {
  const student = await e2e.seedStudent({ provider: "google" });
  const onboarded = { [`vantoro-windows-onboarding-done:${student.id}`]: "1" };
  const { context, page, errors, consoleLines } = await e2e.openApp({ storage: onboarded });
  await page.getByRole("button", { name: "Loslegen" }).click();
  await page.getByRole("button", { name: "Mit Google fortfahren" }).click();
  const url = await until(
    () => page.evaluate(() => window.__vantoroFake.openedUrls.find((u) => u.includes("/auth/v1/authorize"))),
    "the authorisation address",
  );
  assert.equal(new URL(url).searchParams.get("redirect_to"), `${e2e.backendUrl}/site/auth-callback`);
  assert.equal(await page.evaluate(() => localStorage.getItem("vantoro-pending-signup")), "google");
  await page.getByText("Anmeldung im Browser geöffnet. Schliesse sie ab und kehre dann hierher zurück.").waitFor();
  await page.screenshot({ path: join(shots, "sign-in-browser-opened.png") });
  const callback = await e2e.completeOAuth(page, { url, student: student.id });
  await mainView(page);

  // A desktop app started by the callback hands the same address to every load of its window: a reload
  // exchanges the used code in vain and stays signed in.
  await context.addInitScript((address) => {
    window.__vantoroFakeSetup = { ...window.__vantoroFakeSetup, results: { get_initial_deep_link: address } };
  }, callback);
  await page.reload();
  await mainView(page);
  await until(() => consoleLines.some((line) => line.startsWith("[OAuth] exchangeCodeForSession:")), "the refusal");
  assert.equal(await page.getByRole("button", { name: "Loslegen" }).count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});
