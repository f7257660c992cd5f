// The device's protection in real Chromium against the backend stand-in: the header chip and its popover in each
// state, the setup dialog with a gated Edge released, a new student's onboarding, and the device-setup report.
// The device lives in the fake native layer's health model: a browser gets the extension once its store page opened.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { callsOf, shots, until, useE2e } from "./harness.mjs";

const e2e = useE2e();

const profile = (dir, name, extension = false) => ({ dir, name, extension });
const CHROME = { exe: "chrome.exe", name: "Chrome", profiles: [profile("Default", "Person 1")] };
const CHROME_READY = { ...CHROME, profiles: [profile("Default", "Person 1", true)] };
const FIREFOX = { exe: "firefox.exe", name: "Firefox", profiles: [profile("abc.default", "Standard")] };
const EDGE_READY = { exe: "msedge.exe", name: "Microsoft Edge", profiles: [profile("Default", "Person 1", true)] };

const chip = (page) => page.getByRole("button", { name: /^Schutzstatus: / });
const chipLabel = async (page) => (await chip(page).getAttribute("aria-label")).replace("Schutzstatus: ", "");
const waitForChip = (page, label, limit) =>
  until(async () => (await chipLabel(page)) === label, `the chip to read ${label}`, limit);

/** Opens the popover and gives its rows as "label: status" lines and its bottom text. */
async function popover(page) {
  await chip(page).click();
  const dialog = page.getByRole("dialog", { name: "Schutz-Status" });
  await dialog.waitFor();
  const rows = await dialog
    .locator("li")
    .evaluateAll((items) => items.map((li) => [...li.querySelectorAll("span")].map((s) => s.textContent).join(": ")));
  return { dialog, rows, bottom: await dialog.locator("div").last().innerText() };
}

const storedUserId = (page) => page.evaluate(() => window.__vantoroFakeStores.auth.getState().user?.id ?? null);

test("the chip and its popover: checking, protected, repairing, not protected and repaired by hand", async () => {
  const student = await e2e.seedStudent();

  // The first answer takes long: the chip checks.
  const slow = await e2e.openSignedIn(student, {
    fake: { health: { browsers: [CHROME_READY] }, delays: { get_protection_health: 60_000 } },
  });
  await waitForChip(slow.page, "Prüfe…");
  const checking = await popover(slow.page);
  assert.deepEqual(checking.rows, ["Schutzdienst: Inaktiv", "Browser-Bridge: Inaktiv", "Browser-Schutz: Kein Browser"]);
  assert.equal(checking.bottom, "wird geprüft…");
  await slow.page.screenshot({ path: join(shots, "protection-checking.png") });
  await slow.context.close();

  const healthy = await e2e.openSignedIn(student, { fake: { health: { browsers: [CHROME_READY, EDGE_READY] } } });
  await waitForChip(healthy.page, "Geschützt");
  const fine = await popover(healthy.page);
  assert.deepEqual(fine.rows, [
    "Schutzdienst: Aktiv",
    "Browser-Bridge: Aktiv",
    "Chrome: Bereit",
    "Microsoft Edge: Bereit",
  ]);
  assert.match(fine.bottom, /^Alles läuft · (gerade eben|vor \d+s) geprüft$/);
  await healthy.page.screenshot({ path: join(shots, "protection-healthy.png") });
  await healthy.page.keyboard.press("Escape");
  await fine.dialog.waitFor({ state: "detached" });
  assert.equal(await chip(healthy.page).evaluate((el) => el === document.activeElement), true);
  assert.deepEqual(healthy.errors, []);
  await healthy.context.close();

  // The service is gone and a heal cannot start it: repairing, then "not protected" from the third heal.
  const down = await e2e.openSignedIn(student, {
    fake: { health: { service: false, serviceStartable: false, browsers: [CHROME_READY] } },
  });
  await waitForChip(down.page, "Wird repariert…");
  const repairing = await popover(down.page);
  assert.equal(repairing.rows[0], "Schutzdienst: Inaktiv");
  assert.equal(repairing.bottom, "Wird automatisch repariert…");
  await down.page.screenshot({ path: join(shots, "protection-healing.png") });
  await chip(down.page).click();

  await waitForChip(down.page, "Nicht geschützt", 30_000);
  const degraded = await popover(down.page);
  assert.equal(degraded.rows[0], "Schutzdienst: Inaktiv");
  assert.equal(degraded.bottom, "Jetzt reparieren");
  await down.page.screenshot({ path: join(shots, "protection-degraded.png") });
  assert.ok((await callsOf(down.page, "heal_protection")).length >= 3);

  await down.page.evaluate(() => window.__vantoroFake.health.letServiceBack());
  await degraded.dialog.getByRole("button", { name: "Jetzt reparieren" }).click();
  await waitForChip(down.page, "Geschützt");
  assert.deepEqual(down.errors, []);
  await down.context.close();
});

test("the setup dialog opens by itself, is put off, and opened from the chip releases a gated Edge", async () => {
  const student = await e2e.seedStudent();
  const edge = { exe: "msedge.exe", name: "Microsoft Edge", profiles: [profile("Default", "Person 1")], gated: true };
  const { context, page, errors } = await e2e.openSignedIn(student, {
    fake: { health: { browsers: [CHROME_READY, edge], installDelayMs: 4_000 } },
  });
  // The dialog is named by its title, which changes once every browser is ready.
  const dialog = page.getByRole("dialog", { name: /^Browser-Schutz/ });
  await dialog.waitFor();
  await dialog.getByText("1 / 2 bereit").waitFor();
  await page.screenshot({ path: join(shots, "setup-dialog-auto.png") });
  await dialog.getByRole("button", { name: "Später" }).click();
  await dialog.waitFor({ state: "detached" });

  await waitForChip(page, "Einrichtung nötig");
  const attention = await popover(page);
  assert.deepEqual(attention.rows.slice(2), ["Chrome: Bereit", "Microsoft Edge: Fehlt"]);
  await page.screenshot({ path: join(shots, "protection-attention.png") });
  await attention.dialog.getByRole("button", { name: "Schutz einrichten" }).click();
  await dialog.waitFor();

  const row = dialog.getByRole("listitem", { name: "Microsoft Edge" });
  await row.getByText("Erweiterung fehlt – in dieser Session gesperrt").waitFor();
  await row.getByText('Edge fragt einmalig „Erweiterungen aus anderen Stores zulassen". Bestätige das.').waitFor();
  await row.getByRole("button", { name: "Installieren" }).click();
  await row.getByText(/^Frei für 1:(30|29) – installiere jetzt die Erweiterung$/).waitFor();
  await row.getByRole("button", { name: "Erneut öffnen" }).waitFor();
  await page.screenshot({ path: join(shots, "setup-dialog-released.png") });
  assert.deepEqual(await callsOf(page, "release_browser_for_setup"), [{ exe: "msedge.exe" }]);
  const [opened] = await callsOf(page, "open_url_in_browser");
  assert.equal(opened.exe, "msedge.exe");
  assert.equal(opened.profile, undefined);

  // The extension arrives: the dialog turns green and, opened by hand, stays open.
  await dialog.getByRole("heading", { name: "Browser-Schutz ist aktiv 🎉" }).waitFor({ timeout: 15_000 });
  await row.getByRole("img", { name: "Bereit" }).waitFor();
  await dialog.getByText("2 / 2 bereit").waitFor();
  await page.screenshot({ path: join(shots, "setup-dialog-ready.png") });
  await page.waitForTimeout(2_000);
  await dialog.getByRole("button", { name: "Fertig" }).click();
  await dialog.waitFor({ state: "detached" });
  await waitForChip(page, "Geschützt");
  assert.deepEqual(errors, []);
  await context.close();
});

test("a new student's onboarding: welcome, Chrome set up in its store page, done, and the main view", async () => {
  const student = await e2e.seedStudent();
  const { context, page, errors } = await e2e.openSignedIn(student, {
    onboarded: false,
    fake: { health: { browsers: [EDGE_READY, CHROME], installDelayMs: 3_000 } },
  });
  await page.getByRole("heading", { name: "Lass uns Vantoro einrichten." }).waitFor();
  await page.getByRole("img", { name: "Schritt 1 von 3" }).waitFor();
  await page.screenshot({ path: join(shots, "onboarding-welcome.png") });
  await page.getByRole("button", { name: "Einrichten" }).click();

  await page.getByRole("img", { name: "Schritt 2 von 3" }).waitFor();
  const row = page.getByRole("listitem", { name: "Chrome" });
  await row.getByText("Erweiterung fehlt").waitFor();
  await page.screenshot({ path: join(shots, "onboarding-browsers.png") });
  await row.getByRole("button", { name: "Installieren" }).click();
  await row.getByText("Im Browser auf «Hinzufügen» klicken").waitFor();
  await page.screenshot({ path: join(shots, "onboarding-browsers-opened.png") });
  const opened = await page.evaluate(() => window.__vantoroFake.health.openedPages);
  assert.deepEqual(
    opened.map((p) => [p.exe, p.by]),
    [["chrome.exe", "browser"]],
  );

  await page.getByRole("heading", { name: "Alles bereit." }).waitFor({ timeout: 15_000 });
  assert.deepEqual(await page.getByRole("listitem").allInnerTexts(), ["Microsoft Edge", "Chrome"]);
  await page.screenshot({ path: join(shots, "onboarding-done.png") });
  await page.getByRole("button", { name: "Los geht's" }).click();
  await page.getByRole("navigation", { name: "Hauptnavigation" }).waitFor();
  assert.equal(await page.getByRole("dialog").count(), 0);
  const userId = await storedUserId(page);
  assert.equal(userId, student.id);
  assert.equal(await page.evaluate((id) => localStorage.getItem(`vantoro-windows-onboarding-done:${id}`), userId), "1");
  assert.deepEqual(errors, []);
  await context.close();
});

test("signed in through the stand-in, the missing browsers are reported once", async () => {
  const since = await e2e.nextRequestIndex();
  const student = await e2e.seedStudent();
  const { context, page, errors } = await e2e.openSignedIn(student, {
    fake: { health: { browsers: [FIREFOX, EDGE_READY, CHROME] } },
  });
  const reports = async () =>
    (await e2e.requests({ since, function: "report_device_setup", method: "POST" })).filter(
      (r) => r.caller?.id === student.id,
    );
  await until(async () => (await reports()).length > 0, "the device-setup report");
  // Further checks of the same device (the setup dialog's, every 2.5 s) report nothing new.
  const checks = (await callsOf(page, "get_protection_health")).length;
  await until(async () => (await callsOf(page, "get_protection_health")).length >= checks + 2, "two more checks");
  const sent = await reports();
  assert.equal(sent.length, 1);
  assert.deepEqual(sent[0].json, {
    p_platform: "windows",
    p_app_version: "0.2.0",
    p_missing_browsers: ["Chrome", "Firefox"],
  });
  assert.deepEqual(errors, []);
  await context.close();
});
