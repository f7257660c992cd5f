// Class sessions in real Chromium against the backend stand-in: a teacher starts a live session for a planned
// lesson, and the student's page finds it through the checks the root screen runs (sign-in, window focus). The fake
// native layer models the service's plan and lesson: a join asks the stand-in's get_device_session for the device
// the plan model enrolled, as the service does.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { callsOf, shots, until, useE2e } from "./harness.mjs";
import { seedSchool, startPlannedLiveLesson } from "./schedulePages.mjs";

const e2e = useE2e();

const classFake = ({ autoJoin = true, delays = {} } = {}, student) => ({
  profileStore: {},
  plan: autoJoin ? {} : { autoJoin: { [student.id]: { [student.classId]: false } } },
  session: {},
  lesson: {},
  delays,
  results: { get_installed_apps: [{ exe: "calculatorapp.exe", name: "Rechner" }] },
});

/** A student of "3a Mathematik" (Frau Keller) whose teacher runs a live session for a planned lesson now. */
async function schoolWithLiveLesson() {
  const student = await e2e.seedStudent();
  const { ids } = await seedSchool(e2e.control, student);
  const session = await startPlannedLiveLesson(e2e.control, ids);
  return { student: { ...student, classId: ids.c1 }, ids, session };
}

const lockScreen = (page) => page.getByTestId("lock-screen");
const overlay = (page) => page.getByTestId("invitation-overlay");
const focusWindow = (page) => page.evaluate(() => window.dispatchEvent(new Event("focus")));
const endLesson = (page) => page.evaluate(() => window.__vantoroFake.lesson.end());

test("a live session of an auto-join class is joined at sign-in without a prompt, until the teacher ends it", async () => {
  const { student, session } = await schoolWithLiveLesson();
  const { context, page, errors } = await e2e.openSignedIn(student, { fake: classFake({}, student) });
  await lockScreen(page).getByText("Von Frau Keller gestartet").waitFor();
  assert.equal(await overlay(page).count(), 0, "no invitation was shown");
  assert.deepEqual(await callsOf(page, "lesson_join"), [{ student: student.id, sessionId: session.id, auto: true }]);
  await lockScreen(page).getByText("1 App und 1 Webseite erlaubt").waitFor();
  await page.screenshot({ path: join(shots, "class-lock-auto.png") });
  const participation = (await e2e.control.rows("session_participants")).find(
    (p) => p.session_id === session.id && p.student_id === student.id,
  );
  assert.equal(participation.state, "active");
  assert.equal(participation.client_version, "0.2.0");

  await e2e.control.teacher("end-session", { session_id: session.id });
  await endLesson(page);
  await page.getByRole("navigation", { name: "Hauptnavigation" }).waitFor();
  assert.equal(await lockScreen(page).count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test("with auto-join off: the invitation, the joining view, the lock screen, leaving and joining again", async () => {
  const { student, session } = await schoolWithLiveLesson();
  const fake = classFake({ autoJoin: false, delays: { lesson_join: 1_500 } }, student);
  const { context, page, errors } = await e2e.openSignedIn(student, { fake });
  await overlay(page).getByText("Frau Keller lädt dich ein").waitFor();
  await page.getByTestId("invite-rules").waitFor();
  await page.waitForTimeout(1_600); // the ring has grown in
  await page.screenshot({ path: join(shots, "class-invitation.png") });
  assert.equal(await page.getByTestId("invite-dot").count(), 1, "the school portal's tab carries the dot");

  await page.getByRole("button", { name: "Fokus starten" }).click();
  await overlay(page).getByText("Von Frau Keller gestartet").waitFor();
  await page.screenshot({ path: join(shots, "class-joining.png") });
  await lockScreen(page).waitFor();
  await until(async () => (await overlay(page).count()) === 0, "the joining view to fade out");
  assert.deepEqual(await callsOf(page, "lesson_join"), [{ student: student.id, sessionId: session.id, auto: false }]);

  await page.getByRole("button", { name: "Session beenden" }).click();
  const confirm = page.getByRole("alertdialog", { name: "Session wirklich verlassen?" });
  await confirm.waitFor();
  await page.screenshot({ path: join(shots, "class-leave-confirmation.png") });
  await confirm.getByRole("button", { name: "Trotzdem verlassen" }).click();
  const banner = page.getByRole("region", { name: "Laufende Fokus-Session" });
  await banner.getByRole("button", { name: "Wieder beitreten" }).waitFor();
  assert.match(await banner.innerText(), /Fokus-Session läuft · 3a Mathematik · \d+:\d\d verbleibend/);
  await page.screenshot({ path: join(shots, "class-banner-rejoin.png") });

  await banner.getByRole("button", { name: "Wieder beitreten" }).click();
  await lockScreen(page).waitFor();
  assert.equal((await callsOf(page, "lesson_join")).length, 2);
  assert.deepEqual(errors, []);
  await context.close();
});

test("after declining, the banner joins; a failsafe leaves the lesson", async () => {
  const { student, session } = await schoolWithLiveLesson();
  const { context, page, errors } = await e2e.openSignedIn(student, { fake: classFake({ autoJoin: false }, student) });
  await page.getByRole("button", { name: "Nicht beitreten" }).click();
  await until(async () => (await overlay(page).count()) === 0, "the invitation to go");
  const participation = (await e2e.control.rows("session_participants")).find(
    (p) => p.session_id === session.id && p.student_id === student.id,
  );
  assert.equal(participation.state, "ended");
  const banner = page.getByRole("region", { name: "Laufende Fokus-Session" });
  await banner.getByRole("button", { name: "Beitreten" }).waitFor();
  await page.screenshot({ path: join(shots, "class-banner-join.png") });
  // A window focus checks again: the declined invitation stays declined.
  await focusWindow(page);
  await page.waitForTimeout(300);
  assert.equal(await overlay(page).count(), 0);

  await banner.getByRole("button", { name: "Beitreten" }).click();
  await lockScreen(page).getByText("Von Frau Keller gestartet").waitFor();
  assert.deepEqual((await callsOf(page, "lesson_join")).at(-1), {
    student: student.id,
    sessionId: session.id,
    auto: false,
  });

  await page.evaluate(() => window.__vantoroFake.emit("failsafe-triggered"));
  await until(async () => (await callsOf(page, "lesson_leave")).length === 1, "the leave");
  await banner.getByRole("button", { name: "Wieder beitreten" }).waitFor();
  assert.equal(await lockScreen(page).count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test("an invitation that arrives while the window is open shows at the next window focus", async () => {
  const student = await e2e.seedStudent();
  const { ids } = await seedSchool(e2e.control, student);
  const fake = classFake({ autoJoin: false }, { ...student, classId: ids.c1 });
  const { context, page, errors } = await e2e.openSignedIn(student, { fake });
  await page.getByRole("navigation", { name: "Hauptnavigation" }).waitFor();
  await until(async () => (await callsOf(page, "get_decisions")).length > 0, "the decisions");
  const name = "Werken, Textiles und Technisches Gestalten Kunstwerkstatt 3b";
  await e2e.control.teacher("update-class", { class_id: ids.c2, changes: { name } });
  await e2e.control.teacher("start-session", { class_id: ids.c2, profile_id: ids.lesen, duration_minutes: 30 });
  await focusWindow(page);
  await overlay(page).getByText("Herr Brun lädt dich ein").waitFor();
  await overlay(page)
    .getByText(/Webseiten blockiert · anzeigen/)
    .waitFor();
  // The long name is set smaller, on at most two lines of the ring's box.
  const fitted = await page.getByTestId("invite-class-name").evaluate((p) => ({
    size: parseFloat(getComputedStyle(p).fontSize),
    lines: Math.round(p.getBoundingClientRect().height / parseFloat(getComputedStyle(p).lineHeight)),
    text: p.textContent,
  }));
  assert.equal(fitted.text, name);
  assert.ok(fitted.size >= 18 && fitted.size < 28, `font size ${fitted.size}`);
  assert.ok(fitted.lines <= 2, `${fitted.lines} lines`);
  await page.waitForTimeout(1_600);
  await page.screenshot({ path: join(shots, "class-invitation-long-name.png") });
  assert.deepEqual(await page.evaluate(() => window.__vantoroFake.windowCalls), ["unminimize", "show", "setFocus"]);
  assert.deepEqual(errors, []);
  await context.close();
});
