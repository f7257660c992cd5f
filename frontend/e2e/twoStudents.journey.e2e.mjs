// Two students on one device, on one page: a Google account under a private address passes the private-account
// screen, makes a profile, skips a lesson and signs out during a focus session; a second student signs in by
// code, finds nothing of the first, gets their own onboarding and deletes their account; the first comes back to
// their profiles and decisions, until the backend revokes the session.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { callsOf, SESSION_KEY, uniqueEmail, until } from "./harness.mjs";
import { useJourneys } from "./journeyKit.mjs";
import { MONDAY_0900, seedSchool, zurich } from "./schedulePages.mjs";

const { e2e, journey } = useJourneys();

const ENV = "127.0.0.1";
const CHROME = { exe: "chrome.exe", name: "Chrome", profiles: [{ dir: "Default", name: "Person 1" }] };

const heading = (page, name) => page.getByRole("heading", { name, level: 1 });
const mainView = (page) => page.getByRole("navigation", { name: "Hauptnavigation" }).waitFor();
const tab = (page, name) => page.getByRole("navigation", { name: "Hauptnavigation" }).getByRole("button", { name });
const callIndex = (page) => page.evaluate(() => window.__vantoroFake.calls.length);
const callsSince = async (page, since) => (await page.evaluate(() => window.__vantoroFake.calls)).slice(since);
const profileFile = (page, id) =>
  page.evaluate(([env, id]) => window.__vantoroFake.profileStore.file(env, id), [ENV, id]);
const cardNames = (page) =>
  page
    .locator('[aria-labelledby="profile-cards-title"] li')
    .evaluateAll((items) => items.map((item) => item.querySelector("button span span")?.textContent));

/** Signs STUDENT in with Google; with a journey J, the sign-in screen waiting for the browser is kept as SHOT. */
async function signInWithGoogle(page, student, { j, shot } = {}) {
  await page.getByRole("button", { name: "Loslegen" }).click();
  await page.getByRole("button", { name: "Mit Google fortfahren" }).click();
  const url = await until(
    () => page.evaluate(() => window.__vantoroFake.openedUrls.findLast((u) => u.includes("/auth/v1/authorize"))),
    "the authorisation address",
  );
  if (j) {
    await page.getByText("Anmeldung im Browser geöffnet. Schliesse sie ab und kehre dann hierher zurück.").waitFor();
    await j.shot(page, shot);
  }
  await page.evaluate(() => window.__vantoroFake.openedUrls.splice(0));
  await e2e.completeOAuth(page, { url, student: student.id });
}

async function openMenuEntry(page, entry) {
  await page.getByRole("button", { name: "Konto" }).click();
  await page.getByRole("menuitem", { name: entry }).click();
}

journey("two students share a device: nothing of the first reaches the second", async (j) => {
  const lea = await e2e.seedStudent({
    email: `lea.${randomUUID().slice(0, 8)}@gmail.com`,
    provider: "google",
    first_name: "Lea",
    last_name: "Graf",
  });
  const { ids } = await seedSchool(e2e.control, lea);
  const tim = await e2e.seedStudent({ email: uniqueEmail("tim"), first_name: "Tim", last_name: "Keller" });
  const { page } = await j.open({ clock: MONDAY_0900, fake: { health: { browsers: [CHROME] } } });

  // Lea, with Google under a private address: the private-account screen, then her own onboarding, put off.
  await signInWithGoogle(page, lea, { j, shot: "lea-google-in-browser" });
  await heading(page, "Privates Konto erkannt").waitFor();
  assert.equal(
    await page.getByText(/^Du bist mit/).textContent(),
    `Du bist mit ${lea.email} angemeldet – das sieht nach einem privaten Google-Konto aus. ` +
      "Mit deinem Schulkonto erkennen dich deine Lehrpersonen eindeutig.",
  );
  await j.shot(page, "lea-private-account");
  await page.getByRole("button", { name: "Trotzdem mit diesem Konto fortfahren" }).click();
  await page.getByRole("heading", { name: "Lass uns Vantoro einrichten." }).waitFor();
  await page.getByRole("button", { name: "Einrichten" }).click();
  await page.getByRole("button", { name: "Später einrichten" }).click();
  await page.getByText("Chrome ist dann während Sessions gesperrt.").waitFor();
  await j.shot(page, "lea-onboarding-skip");
  await page.getByRole("button", { name: "Trotzdem überspringen" }).click();
  await mainView(page);

  // Her own profile, her classes, a skipped lesson.
  await page.getByRole("button", { name: /^Tiefer Fokus/ }).waitFor();
  await page.getByRole("button", { name: "Neu" }).click();
  await page.getByRole("textbox", { name: "Profilname" }).fill("Latein");
  await j.shot(page, "lea-profile-editor");
  await page.getByRole("button", { name: "Profil erstellen" }).click();
  await page.getByRole("heading", { name: "Deine Profile" }).waitFor();
  assert.deepEqual(await cardNames(page), ["Tiefer Fokus", "Recherche", "Latein"]);
  await j.shot(page, "lea-dashboard");
  await tab(page, "Zeitplan").click();
  await page.getByRole("button", { name: "Überspringen: 3a Mathematik am Montag, 14. Dezember" }).click();
  await page.getByText("Übersprungen").waitFor();
  await j.shot(page, "lea-schedule-skipped");
  const lesson = { schedule_id: ids.mo1, scheduled_start_at: zurich("10:00"), session_id: null };
  await until(async () => (await callsOf(page, "lesson_decision")).length === 1, "the skip");
  assert.deepEqual(await callsOf(page, "lesson_decision"), [
    { student: lea.id, lesson, decision: "skipped", endsAt: zurich("10:45"), retract: false },
  ]);
  await tab(page, "Schulportal").click();
  await page.getByRole("heading", { name: "3a Mathematik" }).waitFor();
  await page.getByRole("heading", { name: "4b Deutsch" }).waitFor();
  await j.shot(page, "lea-school");

  // Settings, through the account menu.
  await openMenuEntry(page, "Einstellungen");
  await heading(page, "Einstellungen").waitFor();
  assert.equal(await page.getByText(`Lea Graf · ${lea.email}`).count(), 1);
  await j.shot(page, "lea-settings");
  await tab(page, "Dashboard").click();

  // A session of "Tiefer Fokus" runs when Lea signs out. The lock screen covers the account menu, so the
  // sign-out comes through the store, as the menu's "Abmelden" calls it.
  await page.getByRole("button", { name: /^Tiefer Fokus/ }).click();
  await page.getByRole("button", { name: "Session Starten" }).click();
  await page
    .getByRole("dialog", { name: "Session sperren" })
    .getByRole("button", { name: /^Standard Timer/ })
    .click();
  await page.getByTestId("lock-screen").waitFor();
  await until(async () => (await callsOf(page, "start_website_blocking")).length === 1, "the session's start");
  await j.shot(page, "lea-lock-screen");
  const leaSignsOut = await callIndex(page);
  const sinceSignOut = await e2e.nextRequestIndex();
  await page.evaluate(() => window.__vantoroFakeStores.auth.getState().signOut());
  await page.getByRole("button", { name: "Loslegen" }).waitFor();
  await until(
    async () => (await page.evaluate((key) => localStorage.getItem(key), SESSION_KEY)) === null,
    "the stored session removed",
  );
  assert.equal(await page.getByText("Deine Anmeldung ist abgelaufen.", { exact: false }).count(), 0);
  await j.shot(page, "signed-out");
  // The sign-out's store reset runs twice (once more when the backend client reports it), each ending the session.
  const signOutCalls = (await callsSince(page, leaSignsOut))
    .filter((c) => ["end_session", "lesson_settings", "remove_student_snapshot"].includes(c.command))
    .map((c) => JSON.stringify({ [c.command]: c.args }));
  assert.deepEqual([...new Set(signOutCalls)].sort(), [
    JSON.stringify({ end_session: {} }),
    JSON.stringify({ lesson_settings: { student: lea.id, autoJoin: {}, signedIn: false } }),
    JSON.stringify({ remove_student_snapshot: { environment: ENV, userId: lea.id } }),
  ]);
  assert.equal(await page.evaluate(() => window.__vantoroFake.session.running), null);
  const logout = await until(
    async () =>
      (await e2e.requests({ since: sinceSignOut, path: "/auth/v1/logout", method: "POST" })).find(
        (r) => r.caller.id === lea.id,
      ),
    "the sign-out at the backend",
  );
  assert.equal(logout.status, 204);
  assert.deepEqual(
    (await profileFile(page, lea.id)).profiles.map((p) => p.name),
    ["Tiefer Fokus", "Recherche", "Latein"],
  );

  // Tim signs in by code on the same page: his own onboarding, none of Lea's profiles, classes or decisions.
  const timSignsIn = await callIndex(page);
  const sinceTim = await e2e.nextRequestIndex();
  await page.getByRole("button", { name: "Loslegen" }).click();
  await page.getByPlaceholder("Schul-E-Mail-Adresse").fill(tim.email);
  await page.getByRole("button", { name: "Weiter" }).click();
  await heading(page, "Code eingeben").waitFor();
  await page.getByLabel("Ziffer 1").fill(await j.mailedCode(tim.email));
  await page.getByRole("heading", { name: "Lass uns Vantoro einrichten." }).waitFor();
  await j.shot(page, "tim-onboarding");
  await page.getByRole("button", { name: "Einrichten" }).click();
  await page.getByRole("listitem", { name: "Chrome" }).getByRole("button", { name: "Installieren" }).click();
  await page.getByRole("heading", { name: "Alles bereit." }).waitFor({ timeout: 15_000 });
  await page.getByRole("button", { name: "Los geht's" }).click();
  await page.getByRole("button", { name: /^Tiefer Fokus/ }).waitFor();
  assert.deepEqual(await cardNames(page), ["Tiefer Fokus", "Recherche"]);
  assert.equal(await page.getByRole("button", { name: "Konto" }).textContent(), "TK");
  await j.shot(page, "tim-dashboard");
  await tab(page, "Zeitplan").click();
  await page.getByText("Für diesen Tag sind keine Sessions geplant.").waitFor();
  await j.shot(page, "tim-schedule");
  await tab(page, "Schulportal").click();
  await page.getByText("Noch keine Kurse").waitFor();
  await j.shot(page, "tim-school");
  const leaTraces = [lea.id, lea.email, "Lea", "Latein", "3a Mathematik", "4b Deutsch", "Übersprungen"];
  for (const name of ["Dashboard", "Zeitplan", "Schulportal"]) {
    await tab(page, name).click();
    const text = await page.locator("body").innerText();
    assert.deepEqual(
      leaTraces.filter((trace) => text.includes(trace)),
      [],
      `the ${name} tab shows nothing of Lea`,
    );
  }
  // Nothing Tim's page asked of the desktop app or the backend named Lea.
  const timCalls = await callsSince(page, timSignsIn);
  assert.deepEqual(
    timCalls.filter((c) => JSON.stringify(c.args).includes(lea.id)),
    [],
  );
  // Lea's own analytics events may still leave the queue after she signed out, also in one batch with Tim's;
  // nothing else names her.
  const namesLea = (value) => JSON.stringify(value ?? null).includes(lea.id);
  const events = (r) => [r.json].flat();
  const namingLea = (await e2e.requests({ since: sinceTim })).filter((r) =>
    r.path.startsWith("/ingest/") && typeof r.json === "object" && r.json !== null
      ? events(r).some((e) => e.properties?.distinct_id !== lea.id && namesLea(e))
      : r.caller?.id === lea.id || namesLea([r.path, r.query, r.body]),
  );
  assert.deepEqual(namingLea, []);
  const decisionsAsked = timCalls.filter((c) => c.command === "get_decisions").map((c) => c.args.student);
  assert.ok(decisionsAsked.length > 0 && decisionsAsked.every((id) => id === tim.id), decisionsAsked.join());

  // Tim deletes his account.
  const sinceDelete = await e2e.nextRequestIndex();
  await openMenuEntry(page, "Einstellungen");
  await heading(page, "Einstellungen").waitFor();
  assert.equal(await page.getByText(`Tim Keller · ${tim.email}`).count(), 1);
  await page.getByRole("button", { name: "Account und alle Daten löschen" }).click();
  await page.getByPlaceholder("LÖSCHEN").fill("LÖSCHEN");
  await j.shot(page, "tim-delete");
  await page.getByRole("button", { name: "Account löschen" }).click();
  await page.getByRole("button", { name: "Loslegen" }).waitFor();
  const deletions = await e2e.requests({ since: sinceDelete, path: "/functions/v1/delete-account", method: "POST" });
  assert.deepEqual(
    deletions.map((r) => [r.caller, r.status]),
    [[{ kind: "user", id: tim.id }, 200]],
  );
  assert.equal(
    (await e2e.control.rows("users")).find((row) => row.id === tim.id),
    undefined,
  );
  assert.equal(await page.getByText("Deine Anmeldung ist abgelaufen.", { exact: false }).count(), 0);

  // Lea again: no private-account screen and no onboarding this time; her profile and her skip are back.
  await signInWithGoogle(page, lea);
  await page.getByRole("button", { name: /^Latein/ }).waitFor();
  assert.deepEqual(await cardNames(page), ["Tiefer Fokus", "Recherche", "Latein"]);
  assert.equal(await page.getByText("Privates Konto erkannt").count(), 0);
  await j.shot(page, "lea-back");
  await tab(page, "Zeitplan").click();
  await page.getByText("Übersprungen").waitFor();
  await j.shot(page, "lea-back-schedule");

  // The backend revokes her session; when the page next refreshes it, the sign-in screen says why.
  await j.collectSecrets(page);
  await e2e.control.revoke(lea.id);
  j.expectConsoleError(/Failed to load resource: the server responded with a status of 400/);
  // The page's clock is the school morning, not the stand-in's: it jumps to just past the access token's expiry.
  const untilExpiry = await page.evaluate(
    (key) => JSON.parse(localStorage.getItem(key)).expires_at * 1000 - Date.now(),
    SESSION_KEY,
  );
  await page.clock.fastForward(Math.max(untilExpiry, 0) + 60_000);
  // The backend client's refresh tick skips a turn while another of its calls holds the session lock.
  const notice = page.getByText("Deine Anmeldung ist abgelaufen. Bitte melde dich erneut an.");
  await until(async () => {
    if (await notice.isVisible()) return true;
    await page.clock.fastForward("00:30");
    return false;
  }, "the notice of the expired sign-in");
  await j.shot(page, "lea-revoked");
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), SESSION_KEY), null);
});
