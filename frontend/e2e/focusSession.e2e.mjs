// A self-started focus session in real Chromium against the backend stand-in: a profile made in the editor, the
// duration, the lock type, the commands the desktop app receives, the lock screen, a reload that finds the running
// session at the service, and the ways out. The fake native layer models the service's session.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { callsOf, shots, useE2e } from "./harness.mjs";
import { MONDAY_0900 } from "./schedulePages.mjs";

const e2e = useE2e();

const DETECTED = [
  { exe: "chrome.exe", name: "Google Chrome" },
  { exe: "WINWORD.EXE", name: "Word" },
  { exe: "steam.exe", name: "Steam" },
  { exe: "spotify.exe", name: "Spotify" },
];

const sessionFake = (session = {}) => ({
  profileStore: {},
  plan: {},
  session,
  results: { get_installed_apps: DETECTED },
});

async function openDashboard(session) {
  const opened = await e2e.openSignedIn(await e2e.seedStudent(), { fake: sessionFake(session), clock: MONDAY_0900 });
  await opened.page.getByRole("button", { name: /^Tiefer Fokus/ }).waitFor();
  return opened;
}

const lockScreen = (page) => page.getByTestId("lock-screen");
const timeLeft = (page) => page.getByTestId("time-left").textContent();
const callIndex = (page) => page.evaluate(() => window.__vantoroFake.calls.length);
// The session's commands after `since`, from the first start on.
async function sessionCommands(page, since, fromStart = true) {
  const calls = (await page.evaluate(() => window.__vantoroFake.calls))
    .slice(since)
    .filter((c) => c.command.startsWith("start_") || c.command === "end_session");
  const first = fromStart ? calls.findIndex((c) => c.command.startsWith("start_")) : 0;
  return calls.slice(Math.max(first, 0)).map((c) => ({ [c.command]: c.args }));
}

test("a blocklist profile from the editor runs 45 minutes, survives a reload and ends at once", async () => {
  const { context, page, errors } = await openDashboard();
  await page.getByRole("heading", { name: "Guten Morgen" }).waitFor();
  await page.screenshot({ path: join(shots, "dashboard.png") });

  // The editor's browser road: a website rule without a browser sends the student back to the apps.
  await page.getByRole("button", { name: "Neu" }).click();
  await page.getByRole("textbox", { name: "Profilname" }).fill("Gamefrei");
  const nav = page.getByRole("navigation", { name: "Bereiche des Profils" });
  await nav.getByRole("button", { name: /^Apps/ }).click();
  await page.getByRole("radio", { name: /^Alles gesperrt, ausser/ }).click();
  await nav.getByRole("button", { name: /^Websites/ }).click();
  await page.getByRole("button", { name: "Browser wählen" }).click();
  await page.getByRole("radio", { name: /^Alles offen, ausser/ }).click();
  await page.getByRole("button", { name: "Gaming aufklappen" }).click();
  await page.getByRole("checkbox", { name: "Steam" }).check();
  await nav.getByRole("button", { name: /^Websites/ }).click();
  await page.getByRole("textbox", { name: "Eigene Domain sperren" }).fill("youtube.com");
  await page.getByRole("button", { name: "Hinzufügen" }).click();
  await page.getByRole("button", { name: "Profil erstellen" }).click();

  await page.getByRole("heading", { name: "Deine Profile" }).waitFor();
  assert.equal(await page.getByRole("button", { name: /^Gamefrei/ }).getAttribute("aria-pressed"), "true");
  const rules = page.getByRole("button", { name: "Regeln des Profils anzeigen" });
  assert.equal((await rules.textContent()).trim(), "1 App blockiert · 1 Webseite blockiert");
  await rules.click();
  const overview = page.getByRole("dialog", { name: "Was gilt in dieser Session?" });
  await overview.getByText("Steam").waitFor();
  await page.screenshot({ path: join(shots, "dashboard-rules.png") });
  await page.keyboard.press("Escape");

  await page.getByRole("button", { name: /Zum Einstellen klicken/ }).click();
  const picker = page.getByRole("dialog", { name: "Fokuszeit" });
  await picker.getByRole("button", { name: "45m" }).click();
  await picker.getByText("45 Minuten Fokus").waitFor();
  await page.screenshot({ path: join(shots, "duration-picker.png") });
  await picker.getByRole("button", { name: "Fertig" }).click();
  assert.equal(await page.getByTestId("duration-display").textContent(), "45min");

  const since = await callIndex(page);
  await page.getByRole("button", { name: "Session Starten" }).click();
  const chooser = page.getByRole("dialog", { name: "Session sperren" });
  await chooser.getByText("Wie schwer soll es sein, diese 45m Session zu entsperren?").waitFor();
  await page.screenshot({ path: join(shots, "lock-type-chooser.png") });
  await chooser.getByRole("button", { name: /^Standard Timer/ }).click();

  await lockScreen(page).waitFor();
  assert.deepEqual(await sessionCommands(page, since), [
    { start_blocklist_mode: { blockedApps: ["steam.exe"], timerSeconds: 2700, lockType: "timer" } },
    { start_website_blocking: { mode: "blocklist", domains: ["youtube.com"] } },
  ]);
  assert.match(await timeLeft(page), /^(45:00|44:5\d)$/);
  await page.getByText("Standard Timer").waitFor();
  await page.evaluate(() => window.__vantoroFake.emit("app-blocked", "steam.exe"));
  await page.getByText("Steam ist in dieser Session blockiert.").waitFor();
  await page.screenshot({ path: join(shots, "lock-screen.png") });

  // Ten minutes on, the desktop app restarts the page: the service still counts.
  await page.clock.fastForward("10:00");
  await page.reload();
  await lockScreen(page).waitFor();
  assert.match(await timeLeft(page), /^3[45]:\d\d$/);
  assert.ok((await callsOf(page, "get_session_status")).length >= 1);

  const beforeEnd = await callIndex(page);
  await page.getByRole("button", { name: "Session beenden" }).click();
  await page.getByRole("heading", { name: "Deine Profile" }).waitFor();
  assert.deepEqual(await sessionCommands(page, beforeEnd, false), [{ end_session: {} }]);
  assert.equal(await page.evaluate(() => window.__vantoroFake.session.running), null);
  assert.equal(await page.evaluate(() => localStorage.getItem("vantoro_session")), null);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a text lock ends by typing the sentence; a paste is refused", async () => {
  const { context, page, errors } = await openDashboard();
  const since = await callIndex(page);
  await page.getByRole("button", { name: "Session Starten" }).click();
  await page
    .getByRole("dialog", { name: "Session sperren" })
    .getByRole("button", { name: /^Tipp-Challenge/ })
    .click();
  await lockScreen(page).waitFor();
  assert.deepEqual(
    (await sessionCommands(page, since)).map((c) => Object.keys(c)[0]),
    ["start_allowlist_mode", "start_website_blocking"],
  );

  await page.getByRole("button", { name: "Entsperren (Tipp-Challenge)" }).click();
  const challenge = page.getByRole("dialog", { name: "Session gesperrt" });
  const sentence = await challenge.getByTestId("unlock-sentence").textContent();
  const area = challenge.getByPlaceholder("Tippe den Text hier ein...");
  await area.focus();
  await page.evaluate((text) => navigator.clipboard?.writeText(text).catch(() => {}), sentence);
  await area.dispatchEvent("paste");
  await page
    .getByRole("alertdialog")
    .getByText("Netter Versuch! Einfügen ist deaktiviert.", { exact: false })
    .waitFor();
  await page.screenshot({ path: join(shots, "typing-challenge-paste.png") });
  await page.getByRole("button", { name: "OK" }).click();

  await area.pressSequentially(sentence.slice(0, 60));
  await area.fill(`${sentence} `);
  assert.equal(await challenge.getByTestId("typed-count").textContent(), "185 / 184 Zeichen");
  assert.ok(await challenge.getByRole("button", { name: "Session entsperren" }).isDisabled());
  await area.fill(sentence);
  await page.screenshot({ path: join(shots, "typing-challenge.png") });
  await challenge.getByRole("button", { name: "Session entsperren" }).click();
  await page.getByRole("heading", { name: "Deine Profile" }).waitFor();
  assert.deepEqual((await sessionCommands(page, since)).at(-1), { end_session: {} });
  assert.deepEqual(errors, []);
  await context.close();
});

test("during a lesson the service refuses: the error under the start, no lock", async () => {
  const { context, page, errors } = await openDashboard({ lesson: true });
  const since = await callIndex(page);
  await page.getByRole("button", { name: "Session Starten" }).click();
  await page
    .getByRole("dialog", { name: "Session sperren" })
    .getByRole("button", { name: /^No Exit/ })
    .click();
  await page
    .getByRole("alert")
    .getByText("Die Session konnte nicht gestartet werden (Schutzdienst). Bitte erneut versuchen.")
    .waitFor();
  await page.screenshot({ path: join(shots, "dashboard-start-refused.png") });
  assert.equal(await lockScreen(page).count(), 0);
  // The first command was refused, so there is nothing to withdraw.
  const sent = await sessionCommands(page, since);
  assert.deepEqual(
    sent.map((c) => Object.keys(c)[0]),
    ["start_allowlist_mode"],
  );
  assert.equal(sent[0].start_allowlist_mode.lockType, "frozen");
  await page.getByRole("button", { name: "Schliessen" }).click();
  assert.equal(await page.getByRole("alert").count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a frozen lock has no way out and names the gated browsers; a class session shows the privacy note", async () => {
  const profiles = [{ dir: "Default", name: "Person 1" }];
  const { context, page, errors } = await e2e.openSignedIn(await e2e.seedStudent(), {
    fake: {
      ...sessionFake(),
      health: {
        browsers: [
          { exe: "chrome.exe", name: "Chrome", profiles, gated: true },
          { exe: "firefox.exe", name: "Firefox", profiles, gated: true },
        ],
      },
    },
    clock: MONDAY_0900,
  });
  const setup = page.getByRole("dialog", { name: /^Browser-Schutz/ });
  await setup.getByRole("button", { name: "Später" }).click();
  await page.getByRole("button", { name: /^Tiefer Fokus/ }).waitFor();
  await page.getByRole("button", { name: "Session Starten" }).click();
  await page
    .getByRole("dialog", { name: "Session sperren" })
    .getByRole("button", { name: /^No Exit/ })
    .click();
  await lockScreen(page).waitFor();
  await page.getByText("Chrome und Firefox sind gesperrt").waitFor();
  assert.ok(await page.getByRole("button", { name: "Gesperrt bis Timer abläuft" }).isDisabled());
  await page.screenshot({ path: join(shots, "lock-screen-frozen.png") });

  await page.evaluate(() => {
    window.__vantoroFake.health.setBrowser("chrome.exe", { gated: false });
    window.__vantoroFake.emit("ext-gate-changed");
  });
  await page.getByText("Firefox ist gesperrt").waitFor();

  await page.evaluate(() =>
    window.__vantoroFakeStores.app.setState({
      classState: "active",
      classTimeLeft: 2400,
      timeLeft: 2400,
      lockType: "timer",
      classSession: {
        sessionId: "e2e-session",
        className: "3a Mathematik",
        teacherName: "Frau Keller",
        durationMinutes: 45,
      },
      isLocked: false,
    }),
  );
  await page.evaluate(() => window.__vantoroFakeStores.app.setState({ isLocked: true }));
  await page.getByText("Von Frau Keller gestartet").waitFor();
  await page.getByRole("region", { name: "Deine Privatsphäre" }).waitFor();
  await page.screenshot({ path: join(shots, "lock-screen-class.png") });
  assert.deepEqual(errors, []);
  await context.close();
});
