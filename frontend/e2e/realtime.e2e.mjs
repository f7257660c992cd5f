// Realtime in real Chromium against the backend stand-in's socket: an invitation reaches the screen through the
// participants channel, the student's presence on a running lesson carries the protection record, and a class the
// teacher adds shows in the school portal. The fake native layer models the plan, the lesson and the device's
// protection.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { CHROME_READY, CHROME_READY_PROTECTION, callsOf, shots, until, useE2e } from "./harness.mjs";
import { planFake, seedSchool, startPlannedLiveLesson } from "./schedulePages.mjs";

const e2e = useE2e();

const overlay = (page) => page.getByTestId("invitation-overlay");
const lockScreen = (page) => page.getByTestId("lock-screen");
const classFake = (student, classId, autoJoin) => ({
  profileStore: {},
  plan: autoJoin ? {} : { autoJoin: { [student.id]: { [classId]: false } } },
  session: {},
  lesson: {},
  health: { browsers: [CHROME_READY] },
});

test("a teacher's invitation after sign-in shows through the participants channel", async () => {
  const student = await e2e.seedStudent();
  const { ids } = await seedSchool(e2e.control, student);
  const { context, page, errors } = await e2e.openSignedIn(student, { fake: classFake(student, ids.c1, false) });
  await page.getByRole("navigation", { name: "Hauptnavigation" }).waitFor();
  const [participants] = await e2e.channelsJoined(student);
  await until(async () => (await callsOf(page, "get_decisions")).length > 0, "the decisions");
  const { next: since } = await e2e.control.realtime(Number.MAX_SAFE_INTEGER);
  const requestsSince = await e2e.nextRequestIndex();

  const { session } = await e2e.control.teacher("start-session", {
    class_id: ids.c1,
    profile_id: ids.mathe,
    duration_minutes: 45,
  });
  await overlay(page).getByText("Frau Keller lädt dich ein").waitFor({ timeout: 10_000 });
  await page.waitForTimeout(1_600); // the ring has grown in
  await page.screenshot({ path: join(shots, "realtime-invitation.png") });

  // The stand-in delivered the invitation on the participants channel, and the check it caused asked for it.
  const { deliveries } = await e2e.control.realtime(since);
  // Other pages' channels carry the same names: the student's own is the one with the student's token.
  const delivered = deliveries.filter(
    (d) => d.topic === participants && d.user === student.id && d.table === "session_participants",
  );
  assert.equal(delivered.length, 1, "the invitation went out on the participants channel");
  const checks = await e2e.requests({ since: requestsSince, function: "get_my_active_session" });
  assert.ok(checks.length > 0, "a check followed the notice");
  // No window focus, no 30 s tick: the page's intervals are far from their first check.
  assert.equal(await overlay(page).getByText("3a Mathematik").count(), 1);
  assert.ok(session.id);
  assert.deepEqual(errors, []);
  await context.close();
});

test("during a lesson the presence holds the student with the protection record, until the lesson ends", async () => {
  const student = await e2e.seedStudent();
  const { ids } = await seedSchool(e2e.control, student);
  const session = await startPlannedLiveLesson(e2e.control, ids);
  const { context, page, errors } = await e2e.openSignedIn(student, { fake: classFake(student, ids.c1, true) });
  await lockScreen(page).getByText("Von Frau Keller gestartet").waitFor();

  const announced = async () => (await e2e.presence(session.id))[student.id]?.metas ?? [];
  const [first] = await until(async () => {
    const metas = await announced();
    return metas.length > 0 && metas[0].protection.overall === "healthy" && metas;
  }, "the announcement");
  const { phx_ref: _ref, ...payload } = first;
  assert.deepEqual(Object.keys(payload).sort(), ["instance", "online_at", "protection", "student_id"]);
  assert.equal(payload.student_id, student.id);
  assert.deepEqual(payload.protection, CHROME_READY_PROTECTION);

  // The extension goes missing in a profile: the next protection check republishes at once.
  await page.evaluate(() =>
    window.__vantoroFake.health.setBrowser("chrome.exe", {
      profiles: [{ dir: "Default", name: "Person 1", extension: false }],
    }),
  );
  const [changed] = await until(async () => {
    const metas = await announced();
    return metas[0]?.protection.overall === "attention" && metas;
  }, "the republished record");
  assert.equal(changed.instance, payload.instance, "the same page load");
  assert.equal(changed.protection.browsers[0].status, "not_setup");
  await page.screenshot({ path: join(shots, "realtime-lesson-presence.png") });

  await e2e.control.teacher("end-session", { session_id: session.id });
  await page.evaluate(() => window.__vantoroFake.lesson.end());
  await until(async () => (await announced()).length === 0, "the presence to end");
  assert.deepEqual(await e2e.presence(session.id), {});
  assert.deepEqual(errors, []);
  await context.close();
});

test("the teacher adding the student to a class shows it in the school portal", async () => {
  const student = await e2e.seedStudent();
  const { ids } = await seedSchool(e2e.control, student, { member: false });
  const { context, page, errors } = await e2e.openSignedIn(student, { fake: planFake() });
  await page.getByRole("button", { name: "Schulportal" }).click();
  await page.getByText("Noch keine Kurse").waitFor();
  await e2e.channelsJoined(student);

  await e2e.control.teacher("add-member", { class_id: ids.c1, student_id: student.id });
  const cards = page.locator('[aria-labelledby="classes-title"] li h3');
  await cards.getByText("3a Mathematik").waitFor({ timeout: 10_000 });
  await page.screenshot({ path: join(shots, "realtime-school-portal.png") });
  assert.deepEqual(await cards.allTextContents(), ["3a Mathematik"]);
  assert.deepEqual(errors, []);
  await context.close();
});
