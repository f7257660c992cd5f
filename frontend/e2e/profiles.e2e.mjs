// What a student meets of the profiles in real Chromium against the backend stand-in: the profile list, creating,
// editing, leaving with unsaved changes and deleting a profile in the editor, and the first fill that moves the
// student's older server-side profiles onto the device. The profiles live in the fake native layer's profile store.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { shots, uniqueEmail, until, useE2e } from "./harness.mjs";
import { EMPTY_PLAN, arrivePlan, profileFake, profileFaults } from "./profilePages.mjs";

const e2e = useE2e();
const ENV = "127.0.0.1";

// What the scan of a typical school laptop finds.
const DETECTED = [
  { exe: "chrome.exe", name: "Google Chrome", icon_source: "C:\\Program Files\\Google\\Chrome\\chrome.exe" },
  { exe: "msedge.exe", name: "Microsoft Edge" },
  { exe: "WINWORD.EXE", name: "Word" },
  { exe: "excel.exe", name: "Excel" },
  { exe: "onenote.exe", name: "OneNote" },
  { exe: "CalculatorApp.exe", name: "Rechner" },
  { exe: "geogebra.exe", name: "GeoGebra Classic 6" },
  { exe: "ms-teams.exe", name: "Microsoft Teams" },
  { exe: "spotify.exe", name: "Spotify" },
  { exe: "steam.exe", name: "Steam" },
  { exe: "snippingtool.exe", name: "Snipping Tool" },
  { exe: "lernkartei.exe", name: "Lernkartei Pro" },
];

/** A signed-in student's dashboard once the plan has arrived: a new student has the two default profiles. */
async function openDashboard(student, plan) {
  const opened = await e2e.openSignedIn(student, { fake: profileFake(DETECTED) });
  await arrivePlan(opened.page, plan);
  await opened.page.getByRole("heading", { name: "Deine Profile" }).waitFor();
  return opened;
}

const scrollToTop = (page) => page.locator("main").evaluate((main) => main.scrollTo(0, 0));

const storedProfiles = (page) =>
  page.evaluate((env) => {
    const userId = window.__vantoroFakeStores.app.getState()._autoJoinUserId;
    return window.__vantoroFake.profileStore.file(env, userId)?.profiles ?? null;
  }, ENV);

const cardNames = (page) =>
  page
    .locator('[aria-labelledby="profile-cards-title"] li')
    .evaluateAll((items) => items.map((item) => item.querySelector("button span span")?.textContent));

test("a new student gets the two default profiles; a new profile is created, chosen and kept across a reload", async () => {
  const { context, page, errors, consoleLines } = await openDashboard(await e2e.seedStudent());
  assert.deepEqual(await cardNames(page), ["Tiefer Fokus", "Recherche"]);
  assert.equal(await page.getByRole("button", { name: /^Tiefer Fokus/ }).getAttribute("aria-pressed"), "true");
  await page.screenshot({ path: join(shots, "profiles-list.png") });

  await page.getByRole("button", { name: "Neu" }).click();
  await page.getByRole("heading", { name: "Neues Profil", level: 1 }).waitFor();
  const bar = page.getByRole("region", { name: "Speichern" });
  assert.equal(await bar.getByRole("status").textContent(), "Das Profil braucht noch einen Namen.");
  assert.ok(await page.getByRole("button", { name: "Profil erstellen" }).isDisabled());
  await page.getByRole("textbox", { name: "Profilname" }).fill("Prüfung Mathe");
  await page.getByRole("textbox", { name: "Beschreibung" }).fill("Nur Rechner und GeoGebra");
  await page.getByRole("radio", { name: "Grün" }).click();
  await page.screenshot({ path: join(shots, "profile-editor-general.png") });

  const nav = page.getByRole("navigation", { name: "Bereiche des Profils" });
  await nav.getByRole("button", { name: /^Apps/ }).click();
  await page.getByRole("radio", { name: /^Alles gesperrt, ausser/ }).click();
  await page.getByRole("button", { name: "Mathe & Lernen aufklappen" }).click();
  await page.getByRole("checkbox", { name: "Taschenrechner" }).check();
  await page.getByRole("checkbox", { name: "GeoGebra" }).check();
  await page.getByRole("button", { name: "Weitere Programme aufklappen" }).click();
  await page.getByRole("checkbox", { name: "Lernkartei Pro" }).check();
  await page.getByRole("textbox", { name: "Eigenes Programm erlauben" }).fill("Formelsammlung");
  await page.getByRole("button", { name: "Hinzufügen" }).click();
  await page.getByRole("button", { name: "formelsammlung.exe entfernen" }).waitFor();
  assert.equal(await nav.getByRole("button", { name: /^Apps/ }).textContent(), "Apps4 erlaubt");
  await scrollToTop(page);
  await page.screenshot({ path: join(shots, "profile-editor-apps.png") });

  await nav.getByRole("button", { name: /^Websites/ }).click();
  await page.getByText("Auf Windows ist kein Browser erlaubt. Dort sind deshalb keine Websites erreichbar.").waitFor();
  await page.getByRole("radio", { name: /^Alles gesperrt, ausser/ }).click();
  await page.getByRole("checkbox", { name: "Mathematik: alle" }).check();
  assert.equal(await nav.getByRole("button", { name: /^Websites/ }).textContent(), "WebsitesNur 2 erlaubt");
  await scrollToTop(page);
  await page.screenshot({ path: join(shots, "profile-editor-websites.png") });

  await page.getByRole("button", { name: "Profil erstellen" }).click();
  await page.getByRole("heading", { name: "Deine Profile" }).waitFor();
  assert.deepEqual(await cardNames(page), ["Tiefer Fokus", "Recherche", "Prüfung Mathe"]);
  assert.equal(await page.getByRole("button", { name: /^Prüfung Mathe/ }).getAttribute("aria-pressed"), "true");
  const created = (await storedProfiles(page))[2];
  assert.deepEqual(
    { ...created, id: undefined },
    {
      id: undefined,
      name: "Prüfung Mathe",
      description: "Nur Rechner und GeoGebra",
      color: "green",
      iconName: "Shield",
      appMode: "allowlist",
      appExceptions: [
        "calc.exe",
        "calculator.exe",
        "calculatorapp.exe",
        "geogebra.exe",
        "lernkartei.exe",
        "formelsammlung.exe",
      ],
      webMode: "allowlist",
      webAllowed: ["geogebra.org", "desmos.com"],
      webBlocked: [],
    },
  );

  await page.reload();
  await page.getByRole("navigation", { name: "Hauptnavigation" }).waitFor();
  await arrivePlan(page);
  await page.getByRole("heading", { name: "Deine Profile" }).waitFor();
  assert.deepEqual(await cardNames(page), ["Tiefer Fokus", "Recherche", "Prüfung Mathe"]);
  assert.equal(await page.getByRole("button", { name: /^Prüfung Mathe/ }).getAttribute("aria-pressed"), "true");
  assert.deepEqual(errors, []);
  assert.deepEqual(profileFaults(consoleLines), []);
  await context.close();
});

test("an edit is saved in place; leaving with unsaved changes asks, and Verwerfen throws them away", async () => {
  const { context, page, errors, consoleLines } = await openDashboard(await e2e.seedStudent());
  await page.getByRole("button", { name: "Profil Recherche bearbeiten" }).click();
  const name = page.getByRole("textbox", { name: "Profilname" });
  await name.fill("  Recherche  ");
  assert.equal(await page.getByRole("region", { name: "Speichern" }).count(), 0, "the saved name is not a change");
  await name.fill("Recherche & Schreiben");
  await page.getByRole("region", { name: "Speichern" }).getByText("Ungespeicherte Änderungen").waitFor();

  const tabs = page.getByRole("navigation", { name: "Hauptnavigation" });
  await tabs.getByRole("button", { name: "Zeitplan" }).click();
  const ask = page.getByRole("alertdialog", { name: "Änderungen verwerfen?" });
  await ask.getByText("Deine Änderungen an diesem Profil sind noch nicht gespeichert.").waitFor();
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Abbrechen");
  await page.screenshot({ path: join(shots, "profile-editor-discard.png") });
  await page.keyboard.press("Escape");
  assert.equal(await ask.count(), 0);
  assert.equal(await name.inputValue(), "Recherche & Schreiben");

  await page.getByRole("button", { name: "Speichern", exact: true }).click();
  await page.getByRole("region", { name: "Speichern" }).waitFor({ state: "detached" });
  assert.equal((await storedProfiles(page))[1].name, "Recherche & Schreiben");
  assert.equal((await storedProfiles(page))[1].webAllowed.length, 29);

  await name.fill("Wird verworfen");
  await tabs.getByRole("button", { name: "Zeitplan" }).click();
  await ask.getByRole("button", { name: "Verwerfen" }).click();
  assert.equal(await tabs.getByRole("button", { name: "Zeitplan" }).getAttribute("aria-current"), "page");
  await tabs.getByRole("button", { name: "Dashboard" }).click();
  assert.deepEqual(await cardNames(page), ["Tiefer Fokus", "Recherche & Schreiben"]);
  assert.deepEqual(errors, []);
  assert.deepEqual(profileFaults(consoleLines), []);
  await context.close();
});

test("a profile is deleted after asking; the selection falls back to the first profile", async () => {
  const { context, page, errors, consoleLines } = await openDashboard(await e2e.seedStudent());
  await page
    .getByRole("button", { name: /^Recherche/ })
    .first()
    .click();
  await page.getByRole("button", { name: "Profil Recherche bearbeiten" }).click();
  await page.getByRole("button", { name: "Löschen" }).click();
  const ask = page.getByRole("alertdialog", { name: "«Recherche» löschen?" });
  await ask.getByText("Das lässt sich nicht rückgängig machen.").waitFor();
  await page.screenshot({ path: join(shots, "profile-editor-delete.png") });
  await ask.getByRole("button", { name: "Abbrechen" }).click();
  assert.equal((await storedProfiles(page)).length, 2);

  await page.getByRole("button", { name: "Löschen" }).click();
  await ask.getByRole("button", { name: "Löschen" }).click();
  await page.getByRole("heading", { name: "Deine Profile" }).waitFor();
  assert.deepEqual(await cardNames(page), ["Tiefer Fokus"]);
  assert.equal(await page.getByRole("button", { name: /^Tiefer Fokus/ }).getAttribute("aria-pressed"), "true");
  assert.deepEqual(
    (await storedProfiles(page)).map((p) => p.name),
    ["Tiefer Fokus"],
  );
  assert.deepEqual(errors, []);
  assert.deepEqual(profileFaults(consoleLines), []);
  await context.close();
});

test("the first fill moves the plan's own profiles to the device and removes only the student's desktop rows", async () => {
  const older = (key, name, source, user) => ({
    key,
    user_id: user,
    name,
    app_source: source,
    app_mode: "blocklist",
    app_exceptions: ["Steam.exe"],
    web_mode: "blocklist",
    web_blocked: ["youtube.com"],
  });
  const { ids, students } = await e2e.control.seed({
    students: [
      { key: "noah", email: uniqueEmail("noah"), first_name: "Noah", last_name: "Keller" },
      { key: "mia", email: uniqueEmail("mia"), first_name: "Mia", last_name: "Frei" },
    ],
    profiles: [
      older("mathe", "Mathe", "student_desktop", "noah"),
      older("lesen", "Lesen", "student_desktop", "noah"),
      older("tablet", "Tablet", "student_ipad", "noah"),
      older("mias", "Mias Profil", "student_desktop", "mia"),
    ],
  });
  const [noah] = students;
  const rowsOf = async () =>
    (await e2e.control.rows("profiles"))
      .filter((row) => row.user_id === ids.noah || row.user_id === ids.mia)
      .map((row) => `${row.name}:${row.app_source}`)
      .sort();
  const desktopRows = (await e2e.control.rows("profiles")).filter(
    (row) => row.user_id === ids.noah && row.app_source === "student_desktop",
  );
  const plan = { ...EMPTY_PLAN, student_profiles: desktopRows.map(({ user_id, created_at, ...profile }) => profile) };

  // The first removal fails: the rows stay and the next adoption tries again.
  await e2e.control.script({
    match: { path: "/rest/v1/profiles", method: "DELETE", student: noah.id },
    reply: { status: 500, json: { message: "Datenbank nicht erreichbar" } },
  });
  const since = await e2e.nextRequestIndex();
  const { context, page, errors, consoleLines } = await openDashboard(noah, plan);
  assert.deepEqual(await cardNames(page), ["Mathe", "Lesen"]);
  assert.deepEqual(
    (await storedProfiles(page)).map((p) => [p.id, p.appExceptions, p.color]),
    [
      [ids.mathe, ["steam.exe"], "indigo"],
      [ids.lesen, ["steam.exe"], "indigo"],
    ],
  );
  await until(() => consoleLines.some((line) => line.startsWith("Server profiles not removed:")), "the warning");
  assert.deepEqual(await rowsOf(), [
    "Lesen:student_desktop",
    "Mathe:student_desktop",
    "Mias Profil:student_desktop",
    "Tablet:student_ipad",
  ]);

  await arrivePlan(page, plan);
  await until(async () => (await rowsOf()).length === 2, "the removal");
  assert.deepEqual(await rowsOf(), ["Mias Profil:student_desktop", "Tablet:student_ipad"]);
  const deletes = await e2e.requests({ since, path: "/rest/v1/profiles", method: "DELETE" });
  assert.deepEqual(
    deletes.map((r) => [r.caller, r.query, r.status]),
    [
      [{ kind: "user", id: noah.id }, { user_id: `eq.${noah.id}`, app_source: "eq.student_desktop" }, 500],
      [{ kind: "user", id: noah.id }, { user_id: `eq.${noah.id}`, app_source: "eq.student_desktop" }, 204],
    ],
  );
  assert.deepEqual(await cardNames(page), ["Mathe", "Lesen"], "the stored list is the source from now on");
  assert.deepEqual(errors, []);
  assert.deepEqual(profileFaults(consoleLines), []);
  await context.close();
});
