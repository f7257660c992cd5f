// What a student meets around the account, in Chromium against the backend stand-in: a wrong code, the demo
// password, the name and private-account gates, an expired session, the settings and the deletion of the account.
// The code sign-up and Google's callback are in signIn.e2e.mjs.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { callsOf, knownStudentStorage, SESSION_KEY, shots, until, useE2e } from "./harness.mjs";

const e2e = useE2e();

const shot = (page, name) => page.screenshot({ path: join(shots, `account-${name}.png`) });
const heading = (page, name) => page.getByRole("heading", { name, level: 1 });
const mainView = (page) => page.getByRole("navigation", { name: "Hauptnavigation" }).waitFor();
const onboarded = (id) => ({ [`vantoro-windows-onboarding-done:${id}`]: "1" });
const usersRow = async (id) => (await e2e.control.rows("users")).find((row) => row.id === id);
const openedUrls = (page) => page.evaluate(() => window.__vantoroFake.openedUrls);

async function toChooser(page) {
  await page.getByRole("button", { name: "Loslegen" }).click();
  await heading(page, "Anmelden oder registrieren").waitFor();
}

async function typeAddress(page, email) {
  await toChooser(page);
  await page.getByPlaceholder("Schul-E-Mail-Adresse").fill(email);
  await page.getByRole("button", { name: "Weiter" }).click();
}

/** Clicks a provider's button and gives the authorisation address the page handed to the URL opener. */
async function startProvider(page, label) {
  await page.getByRole("button", { name: label }).click();
  await page.getByText("Anmeldung im Browser geöffnet. Schliesse sie ab und kehre dann hierher zurück.").waitFor();
  const urls = await openedUrls(page);
  assert.equal(urls.length, 1);
  return urls[0];
}

test("a wrong code empties the boxes and says so; the right one signs in", async () => {
  const student = await e2e.seedStudent();
  const { context, page, errors } = await e2e.openApp({ storage: onboarded(student.id) });
  await typeAddress(page, student.email);
  await heading(page, "Code eingeben").waitFor();
  const code = await e2e.lastMailedCode(student.email);
  const wrong = code === "000000" ? "111111" : "000000";
  await page.getByLabel("Ziffer 1").fill(wrong);
  await page.getByText("Code ungültig oder abgelaufen. Fordere einen neuen an.").waitFor();
  assert.equal(await page.getByLabel("Ziffer 1").inputValue(), "");
  await shot(page, "wrong-code");
  await page.getByLabel("Ziffer 1").fill(code);
  await mainView(page);
  assert.equal(await page.evaluate(() => localStorage.getItem("vantoro-pending-signup")), null);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a demo account signs in with its password", async () => {
  const student = await e2e.seedStudent({ password: "Demo-2026!", is_demo: true });
  const { context, page, errors } = await e2e.openApp({ storage: onboarded(student.id) });
  await typeAddress(page, student.email);
  await heading(page, "Demo-Account").waitFor();
  await page.getByPlaceholder("Passwort").fill("falsch");
  await page.getByRole("button", { name: "Anmelden" }).click();
  await page.getByText("E-Mail-Adresse oder Passwort ist nicht korrekt.").waitFor();
  await shot(page, "demo-password");
  await page.getByPlaceholder("Passwort").fill("Demo-2026!");
  await page.getByRole("button", { name: "Anmelden" }).click();
  await mainView(page);
  assert.deepEqual(errors, []);
  await context.close();
});

test("Microsoft under a private address: the private-account screen, passed once for good, and the name from the provider", async () => {
  const email = `anna.${Date.now()}@hotmail.com`;
  const { context, page, errors } = await e2e.openApp();
  await toChooser(page);
  const address = await startProvider(page, "Mit Microsoft fortfahren");
  assert.equal(new URL(address).searchParams.get("scopes"), "email openid profile");
  await e2e.completeOAuth(page, { url: address, email, user_metadata: { name: "Anna Maria Muster" } });
  await heading(page, "Privates Konto erkannt").waitFor();
  assert.equal(
    await page.getByText(/^Du bist mit/).textContent(),
    `Du bist mit ${email} angemeldet – das sieht nach einem privaten Microsoft-Konto aus. ` +
      "Mit deinem Schulkonto erkennen dich deine Lehrpersonen eindeutig.",
  );
  await shot(page, "private-account");
  const userId = (await until(() => callsOf(page, "lesson_settings").then((c) => c[0]), "the sign-in")).student;
  await until(async () => (await usersRow(userId))?.last_name === "Maria Muster", "the provider's name in the row");
  assert.equal((await usersRow(userId)).first_name, "Anna");

  await page.getByRole("button", { name: "Trotzdem mit diesem Konto fortfahren" }).click();
  await heading(page, "Privates Konto erkannt").waitFor({ state: "detached" });
  await page.evaluate((id) => localStorage.setItem(`vantoro-windows-onboarding-done:${id}`, "1"), userId);
  await page.reload();
  await mainView(page);
  assert.equal(await page.getByText("Privates Konto erkannt").count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test("Mit Schulkonto anmelden signs the private account out", async () => {
  const email = `ben.${Date.now()}@gmail.com`;
  const { context, page, errors } = await e2e.openApp();
  await toChooser(page);
  const address = await startProvider(page, "Mit Google fortfahren");
  await e2e.completeOAuth(page, { url: address, email, user_metadata: { full_name: "Ben Graf" } });
  await page.getByRole("button", { name: "Mit Schulkonto anmelden" }).click();
  await page.getByRole("button", { name: "Loslegen" }).waitFor();
  // The welcome screen may show before the sign-out has removed the stored session.
  await until(
    async () => (await page.evaluate((key) => localStorage.getItem(key), SESSION_KEY)) === null,
    "the stored session removed",
  );
  assert.equal(await page.getByText("Deine Anmeldung ist abgelaufen.", { exact: false }).count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test("signing out without a network stays signed out at the next start", async () => {
  const student = await e2e.seedStudent();
  // The session goes in by hand, not by an init script, which would bring it back at every load.
  const { context, page, errors } = await e2e.openApp({ storage: onboarded(student.id) });
  await page.evaluate(
    ([key, session]) => localStorage.setItem(key, session),
    [SESSION_KEY, JSON.stringify(student.session)],
  );
  await page.reload();
  await mainView(page);
  await context.route(`${e2e.backendUrl}/**`, (route) => route.abort("connectionrefused"));
  await page.getByRole("button", { name: "Konto" }).click();
  await page.getByRole("menuitem", { name: "Abmelden" }).click();
  await page.getByRole("button", { name: "Loslegen" }).waitFor();
  await context.unroute(`${e2e.backendUrl}/**`);
  await page.reload();
  await page.getByRole("button", { name: "Loslegen" }).waitFor();
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), SESSION_KEY), null);
  assert.deepEqual(errors, []);
  await context.close();
});

test("an account without a name gives one; the users row then holds it", async () => {
  const student = await e2e.seedStudent({ first_name: null, last_name: null, user_metadata: {} });
  const { context, page, errors } = await e2e.openSignedIn(student);
  await heading(page, "Wie heisst du?").waitFor();
  const next = page.getByRole("button", { name: "Weiter" });
  assert.equal(await next.isDisabled(), true);
  await page.getByLabel("Vorname").fill("Lena");
  await page.getByLabel("Nachname").fill(" Meier ");
  await shot(page, "name-form");
  await next.click();
  await mainView(page);
  assert.deepEqual(await usersRow(student.id), { id: student.id, first_name: "Lena", last_name: "Meier" });
  assert.equal(await page.getByRole("button", { name: "Konto" }).textContent(), "LM");
  assert.deepEqual(errors, []);
  await context.close();
});

test("a session revoked while the app was closed: the sign-in screen with the notice", async () => {
  const student = await e2e.seedStudent();
  const expired = await e2e.control.session(student.id, -60);
  await e2e.control.revoke(student.id);
  const known = knownStudentStorage(student);
  const { context, page, errors } = await e2e.openSignedIn(student, {
    storage: { ...known, [SESSION_KEY]: JSON.stringify(expired) },
  });
  const notice = "Deine Anmeldung ist abgelaufen. Bitte melde dich erneut an.";
  await page.getByText(notice).waitFor();
  await shot(page, "expired-welcome");
  await toChooser(page);
  assert.equal(await page.getByText(notice).count(), 1);
  assert.deepEqual(await callsOf(page, "lesson_settings"), [{ student: student.id, autoJoin: {}, signedIn: false }]);
  assert.deepEqual(errors, []);
  await context.close();
});

test("settings through the account menu: a refused autostart change and the Windows notification settings", async () => {
  const student = await e2e.seedStudent();
  const { context, page, errors } = await e2e.openSignedIn(student, {
    fake: {
      results: { get_notification_block: "user" },
      rejections: { set_autostart_enabled: "Der Hintergrunddienst ist nicht erreichbar: Zeitüberschreitung" },
    },
  });
  await mainView(page);
  await page.getByRole("button", { name: "Konto" }).click();
  await page.getByRole("menuitem", { name: "Einstellungen" }).click();
  await heading(page, "Einstellungen").waitFor();
  assert.equal(await page.getByText(`Lena Meier · ${student.email}`).count(), 1);
  const autostart = page.getByRole("switch", { name: "Vantoro automatisch starten" });
  await until(async () => !(await autostart.isDisabled()), "the autostart answer");
  await autostart.click();
  await page.getByText("Nicht geändert: Der Hintergrunddienst ist nicht erreichbar: Zeitüberschreitung").waitFor();
  assert.equal(await autostart.getAttribute("aria-checked"), "true");
  assert.deepEqual(await callsOf(page, "set_autostart_enabled"), [{ enabled: false }]);
  await page.getByRole("button", { name: "Windows-Einstellungen" }).click();
  assert.deepEqual(await openedUrls(page), ["ms-settings:notifications"]);
  await shot(page, "settings");

  await page.getByRole("switch", { name: "Einladungen" }).click();
  await page.getByRole("switch", { name: "Anonyme Nutzungsstatistik teilen" }).click();
  const stored = await page.evaluate(() => [
    localStorage.getItem("vantoro_notify_invites"),
    localStorage.getItem("vantoro-analytics-opt-out"),
  ]);
  assert.deepEqual(stored, ["1", "1"]);
  assert.deepEqual(errors, []);
  await context.close();
});

test("deleting the account with LÖSCHEN removes it at the backend and returns to the welcome step", async () => {
  const student = await e2e.seedStudent();
  const since = await e2e.nextRequestIndex();
  const { context, page, errors } = await e2e.openSignedIn(student);
  await mainView(page);
  await page.getByRole("button", { name: "Konto" }).click();
  await page.getByRole("menuitem", { name: "Einstellungen" }).click();
  await page.getByRole("button", { name: "Account und alle Daten löschen" }).click();
  const confirm = page.getByRole("button", { name: "Account löschen" });
  await page.getByPlaceholder("LÖSCHEN").fill("löschen");
  assert.equal(await confirm.isDisabled(), true);
  await page.getByPlaceholder("LÖSCHEN").fill("LÖSCHEN");
  await shot(page, "delete-dialog");
  await confirm.click();
  await page.getByRole("button", { name: "Loslegen" }).waitFor();
  const calls = await e2e.requests({ since, path: "/functions/v1/delete-account", method: "POST" });
  assert.deepEqual(
    calls.map((r) => [r.caller, r.status]),
    [[{ kind: "user", id: student.id }, 200]],
  );
  assert.equal(await usersRow(student.id), undefined);
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), SESSION_KEY), null);
  assert.equal(await page.evaluate(() => localStorage.getItem("vantoro-known-account:127.0.0.1")), null);
  assert.equal(await page.getByText("Deine Anmeldung ist abgelaufen.", { exact: false }).count(), 0);
  await shot(page, "deleted");
  assert.deepEqual(errors, []);
  await context.close();
});
