// A new student's first morning: sign-up by mailed code with the names given once, onboarding with Chrome set up
// through its store page, the two default profiles, a 25-minute "Tiefer Fokus" session whose lock survives a
// reload, and the dashboard again when the countdown reaches zero.
import assert from "node:assert/strict";
import { callsOf, uniqueEmail, until } from "./harness.mjs";
import { useJourneys } from "./journeyKit.mjs";

const { e2e, journey } = useJourneys();

const CHROME = { exe: "chrome.exe", name: "Chrome", profiles: [{ dir: "Default", name: "Person 1" }], gated: true };

const DEEP_FOCUS_PROGRAMS = [
  "winword.exe",
  "excel.exe",
  "powerpnt.exe",
  "onenote.exe",
  "onenoteim.exe",
  "goodnoteswindows.exe",
  "notion.exe",
  "acrobat.exe",
  "acrord32.exe",
  "db.app.exe",
  "calc.exe",
  "calculator.exe",
  "calculatorapp.exe",
  "geogebra.exe",
  "snippingtool.exe",
  "screensketch.exe",
  "notepad.exe",
];

const SIGN_IN_DOMAINS = [
  "login.microsoftonline.com",
  "login.live.com",
  "login.microsoft.com",
  "aadcdn.msauth.net",
  "aadcdn.msftauth.net",
  "logincdn.msftauth.net",
  "accounts.google.com",
  "accounts.youtube.com",
  "gstatic.com",
  "googleusercontent.com",
  "appleid.apple.com",
  "idmsa.apple.com",
];

const SESSION_COMMANDS = ["start_allowlist_mode", "start_blocklist_mode", "start_website_blocking", "end_session"];
const sessionCommands = async (page) =>
  (await page.evaluate(() => window.__vantoroFake.calls))
    .filter((call) => SESSION_COMMANDS.includes(call.command))
    .map((call) => ({ [call.command]: call.args }));

const lockScreen = (page) => page.getByTestId("lock-screen");
const timeLeft = (page) => page.getByTestId("time-left").textContent();

/**
 * The countdown of a session with FULL seconds left, as the page's clock stood when the session was started at
 * STARTED (ms, this test's clock): the page's clock runs on in real time, so the countdown may be down by as many
 * seconds as have passed here since, however busy the machine.
 */
async function assertTimeLeft(page, full, started) {
  const text = await timeLeft(page);
  const passed = Math.ceil((Date.now() - started) / 1000);
  const [minutes, seconds] = text.split(":").map(Number);
  const left = minutes * 60 + seconds;
  assert.match(text, /^\d\d:\d\d$/);
  assert.ok(left <= full && left >= full - passed, `${text} left ${passed} s after the start of ${full} s`);
}

journey("a new student signs up, sets up Chrome and works through a 25-minute session", async (j) => {
  const email = uniqueEmail("mia");
  const since = await e2e.nextRequestIndex();
  const { page } = await j.open({ fake: { health: { browsers: [CHROME], installDelayMs: 2_000 } } });

  // Sign-up: the names go with the code request, so no name form follows.
  await page.getByRole("button", { name: "Loslegen" }).waitFor();
  await j.shot(page, "sign-in-welcome");
  await page.getByRole("button", { name: "Loslegen" }).click();
  await page.getByLabel("Schul-E-Mail-Adresse").fill(email);
  await j.shot(page, "sign-in-email");
  await page.getByRole("button", { name: "Weiter" }).click();
  await page.getByLabel("Vorname").fill("Mia");
  await page.getByLabel("Nachname").fill("Brunner");
  await j.shot(page, "sign-in-register");
  await page.getByRole("button", { name: "Code anfordern" }).click();
  await page.getByLabel("Ziffer 1").waitFor();
  assert.equal(await page.getByRole("status").textContent(), "Code wurde gesendet.");
  await j.shot(page, "sign-in-code");
  const code = await until(() => j.mailedCode(email).catch(() => null), "the mailed code");
  await page.getByLabel("Ziffer 1").fill(code);

  // Onboarding: Chrome has no extension until its store page was opened in it.
  await page.getByRole("heading", { name: "Lass uns Vantoro einrichten." }).waitFor();
  assert.equal(await page.getByLabel("Vorname").count(), 0, "no name form");
  await page.getByRole("img", { name: "Schritt 1 von 3" }).waitFor();
  await j.shot(page, "onboarding-welcome");
  const known = JSON.parse(await page.evaluate(() => localStorage.getItem("vantoro-known-account:127.0.0.1")));
  await page.getByRole("button", { name: "Einrichten" }).click();
  await page.getByRole("img", { name: "Schritt 2 von 3" }).waitFor();
  const chrome = page.getByRole("listitem", { name: "Chrome" });
  await chrome.getByText("Erweiterung fehlt").waitFor();
  await j.shot(page, "onboarding-browsers");
  await chrome.getByRole("button", { name: "Installieren" }).click();
  await page.getByRole("heading", { name: "Alles bereit." }).waitFor({ timeout: 15_000 });
  assert.deepEqual(await page.getByRole("listitem").allInnerTexts(), ["Chrome"]);
  await j.shot(page, "onboarding-done");
  const opened = await page.evaluate(() => window.__vantoroFake.health.openedPages);
  assert.deepEqual(
    opened.map((p) => [p.exe, p.by]),
    [["chrome.exe", "browser"]],
  );
  await page.getByRole("button", { name: "Los geht's" }).click();

  // The dashboard with the two default profiles, written to the student's profile file.
  await page.getByRole("heading", { name: "Guten Morgen" }).waitFor();
  const deepFocus = page.getByRole("button", { name: /^Tiefer Fokus/ });
  await deepFocus.waitFor();
  await page.getByRole("button", { name: /^Recherche/ }).waitFor();
  assert.equal(await deepFocus.getAttribute("aria-pressed"), "true");
  const rules = page.getByRole("button", { name: "Regeln des Profils anzeigen" });
  assert.equal((await rules.textContent()).trim(), "12 Apps erlaubt · Keine Webseiten erlaubt");
  await j.shot(page, "dashboard");
  await rules.click();
  await page.getByRole("dialog", { name: "Was gilt in dieser Session?" }).getByText("GeoGebra").waitFor();
  await j.shot(page, "dashboard-rules");
  await page.keyboard.press("Escape");
  const file = await until(
    () => page.evaluate((id) => window.__vantoroFake.profileStore.file("127.0.0.1", id), known.id),
    "the profile file",
  );
  assert.deepEqual(
    file.profiles.map((p) => p.name),
    ["Tiefer Fokus", "Recherche"],
  );

  // The stand-in got the names with the code request and the device registration with the new account.
  const otp = (await e2e.requests({ since, path: "/auth/v1/otp", method: "POST" })).find(
    (r) => r.json?.email === email,
  );
  assert.deepEqual([otp.json.data.first_name, otp.json.data.last_name, otp.json.create_user], ["Mia", "Brunner", true]);
  const row = (await e2e.control.rows("users")).find((user) => user.id === known.id);
  assert.deepEqual([row.first_name, row.last_name], ["Mia", "Brunner"]);
  assert.equal((await callsOf(page, "register_device_account")).length, 1);

  // A 25-minute "Tiefer Fokus" session: every program but the 17 of the profile, only the sign-in pages.
  assert.equal(await page.getByTestId("duration-display").textContent(), "25min");
  await page.getByRole("button", { name: "Session Starten" }).click();
  const chooser = page.getByRole("dialog", { name: "Session sperren" });
  await chooser.getByText("Wie schwer soll es sein, diese 25m Session zu entsperren?").waitFor();
  await j.shot(page, "lock-type-chooser");
  const started = Date.now();
  await chooser.getByRole("button", { name: /^Standard Timer/ }).click();
  await lockScreen(page).waitFor();
  assert.deepEqual(await sessionCommands(page), [
    { start_allowlist_mode: { allowedApps: DEEP_FOCUS_PROGRAMS, timerSeconds: 1500, lockType: "timer" } },
    { start_website_blocking: { mode: "allowlist", domains: SIGN_IN_DOMAINS } },
  ]);
  await assertTimeLeft(page, 25 * 60, started);
  await j.shot(page, "lock-screen");

  // Twenty minutes on, the desktop app restarts the page: the lock comes back with the service's time.
  await page.clock.fastForward("20:00");
  await j.reload(page);
  await lockScreen(page).waitFor();
  await assertTimeLeft(page, 5 * 60, started);
  assert.ok((await callsOf(page, "get_session_status")).length >= 1);
  await j.shot(page, "lock-screen-after-reload");

  // The countdown reaches zero: the session ends at the service and the dashboard is back.
  await page.clock.runFor("05:01");
  await page.getByRole("heading", { name: "Deine Profile" }).waitFor();
  assert.equal(await lockScreen(page).count(), 0);
  assert.deepEqual(await sessionCommands(page), [{ end_session: {} }]);
  await j.shot(page, "dashboard-after-session");

  // What the analytics service heard of the session.
  const events = async () =>
    (await e2e.requests({ since, path: "/ingest/e*", method: "POST" }))
      .flatMap((r) => [JSON.parse(r.body)].flat())
      .filter((event) => event.properties?.distinct_id === known.id && event.event.startsWith("focus_session"));
  const sessionEvents = await until(async () => (await events()).length >= 2 && (await events()), "the session events");
  assert.deepEqual(
    sessionEvents.map((e) => [e.event, e.properties.duration_min, e.properties.source]),
    [
      ["focus_session_started", 25, "self"],
      ["focus_session_completed", 25, "self"],
    ],
  );
});
