// The week view, skips and lesson reminders in real Chromium against the backend stand-in: the plan comes from the
// stand-in through the fake native layer's plan model, which also keeps the decisions, as the service does.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { callsOf, knownStudentStorage, shots, until, useE2e } from "./harness.mjs";
import { MONDAY_0900, lessonKey, planFake, seedSchool, zurich } from "./schedulePages.mjs";

const e2e = useE2e();

async function openWeek(student, options = {}) {
  const opened = await e2e.openSignedIn(student, { fake: planFake(), clock: MONDAY_0900, ...options });
  await opened.page.getByRole("button", { name: "Zeitplan" }).click();
  await opened.page.getByRole("heading", { name: "Zeitplan", level: 1 }).waitFor();
  return opened;
}

const entries = (page) =>
  page
    .locator('[aria-labelledby="schedule-day-title"] li')
    .evaluateAll((items) => items.map((i) => i.innerText.split("\n").filter(Boolean).join(" · ")));

test("the week view shows the week's lessons, a lesson's rules, and a skip taken back", async () => {
  const student = await e2e.seedStudent();
  const { ids } = await seedSchool(e2e.control, student);
  const { context, page, errors } = await openWeek(student);
  await page.getByText("3a Mathematik").waitFor();
  await page.screenshot({ path: join(shots, "schedule-week.png") });
  assert.equal(await page.getByRole("region", { name: "Woche wählen" }).getByText("Dezember 2026").count(), 1);
  // The page's clock runs on from 09:00 while the page loads: the countdown says an hour or a little less.
  const [first, second] = await entries(page);
  assert.match(first, / · In (1 Std\.|5\d Min\.) · /);
  assert.deepEqual(
    [first.replace(/ · In [^·]+ · /, " · In … · "), second],
    [
      "10:00–10:45 · 45 Min. · 45 Minuten · 3a Mathematik · Frau Keller · 2 Apps erlaubt · 1 Webseite erlaubt · In … · Überspringen",
      "13:30–15:00 · 1 Std. 30 Min. · 1 Stunde 30 Minuten · 4b Deutsch · Herr Brun · 2 Apps blockiert · 2 Webseiten blockiert · Überspringen",
    ],
  );
  const days = page.getByRole("region", { name: "Woche wählen" });
  for (const [day, dot] of [
    ["Mo 14", 1],
    ["Di 15", 0],
    ["Mi 16", 1],
    ["Fr 18", 1],
    ["So 20", 0],
  ])
    assert.equal(await days.getByRole("button", { name: day }).getByTestId("lesson-dot").count(), dot, day);
  await page.getByRole("button", { name: "Regeln für 3a Mathematik anzeigen" }).click();
  await page.getByRole("dialog").getByText("3a Mathematik · Mo., 14. Dez. · 10:00–10:45").waitFor();
  await page.screenshot({ path: join(shots, "schedule-rules.png") });
  await page.getByRole("button", { name: "Schliessen" }).click();

  await page.getByRole("button", { name: "Überspringen: 3a Mathematik am Montag, 14. Dezember" }).click();
  await page.getByText("Übersprungen").waitFor();
  await page.screenshot({ path: join(shots, "schedule-skipped.png") });
  const key = lessonKey(ids.mo1, zurich("10:00"));
  await until(async () => (await callsOf(page, "lesson_decision")).length === 1, "the skip");
  await page.getByRole("button", { name: "Doch teilnehmen: 3a Mathematik am Montag, 14. Dezember" }).click();
  await until(async () => (await callsOf(page, "lesson_decision")).length === 2, "the skip taken back");
  const [skip, back] = await callsOf(page, "lesson_decision");
  const lesson = { schedule_id: ids.mo1, scheduled_start_at: zurich("10:00"), session_id: null };
  assert.deepEqual(skip, { student: student.id, lesson, decision: "skipped", endsAt: zurich("10:45"), retract: false });
  assert.deepEqual(back, { ...skip, retract: true });
  assert.equal(key, `${ids.mo1}:2026-12-14T09:00:00.000Z`);
  await page.getByRole("button", { name: "Überspringen: 3a Mathematik am Montag, 14. Dezember" }).waitFor();

  await page.getByRole("button", { name: "Nächste Woche" }).click();
  await page.getByRole("heading", { name: "Montag, 21. Dezember" }).waitFor();
  await page.getByText("3a Mathematik").waitFor();
  await page.getByRole("button", { name: "Vorherige Woche" }).click();
  await page.getByRole("button", { name: "Mi 16" }).click();
  await page.getByText("08:00–08:45").waitFor();
  await page.getByRole("button", { name: "Do 17" }).click();
  await page.getByText("Für diesen Tag sind keine Sessions geplant.").waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});

test("five minutes before a lesson the reminder is asked for, and its action skips the lesson", async () => {
  const student = await e2e.seedStudent();
  const { ids } = await seedSchool(e2e.control, student);
  const { context, page, errors } = await openWeek(student);
  await page.getByText("3a Mathematik").waitFor();
  assert.deepEqual(await callsOf(page, "notify_upcoming_teacher_session"), []);

  await page.clock.fastForward("55:00");
  const key = lessonKey(ids.mo1, zurich("10:00"));
  const [reminder] = await until(async () => {
    const calls = await callsOf(page, "notify_upcoming_teacher_session");
    return calls.length > 0 && calls;
  }, "the reminder");
  assert.deepEqual(reminder, { occurrenceKey: key, className: "3a Mathematik", startsAtLabel: "10:00" });

  await page.evaluate((k) => window.__vantoroFake.emit("upcoming-session-skipped", k), key);
  await page.getByText("Übersprungen").waitFor();
  const [decision] = await callsOf(page, "lesson_decision");
  assert.deepEqual(decision, {
    student: student.id,
    lesson: { schedule_id: ids.mo1, scheduled_start_at: zurich("10:00"), session_id: null },
    decision: "skipped",
    endsAt: zurich("10:45"),
    retract: false,
  });
  await page.screenshot({ path: join(shots, "schedule-skipped-from-reminder.png") });
  assert.equal((await callsOf(page, "notify_upcoming_teacher_session")).length, 1);
  assert.deepEqual(errors, []);
  await context.close();
});

test("offline with a cached account the week view shows the plan the service kept, and when it was made", async () => {
  const student = await e2e.seedStudent();
  await seedSchool(e2e.control, student);
  // The page runs on the real clock here: the stored plan carries the stand-in's time of making.
  const { context, page, errors } = await openWeek(student, {
    clock: undefined,
    storage: knownStudentStorage(student),
  });
  const dots = page.getByRole("region", { name: "Woche wählen" }).getByTestId("lesson-dot");
  await until(async () => (await dots.count()) > 0, "the week's lessons");
  assert.equal(await page.getByText(/^Zuletzt aktualisiert/).count(), 0, "online the line is not shown");

  // A new start without the backend: the fake's plan model answers with the plan it fetched last.
  await context.route(`${e2e.backendUrl}/**`, (route) => route.abort("connectionrefused"));
  await page.reload();
  await page.getByRole("button", { name: "Zeitplan" }).click();
  await page.getByText(/^Zuletzt aktualisiert: heute, \d\d:\d\d$/).waitFor();
  await until(async () => (await dots.count()) > 0, "the week's lessons from the kept plan");
  await page.getByRole("button", { name: "Mo", exact: false }).first().click();
  await page.getByText("3a Mathematik").waitFor();
  await page.screenshot({ path: join(shots, "schedule-offline.png") });
  assert.deepEqual(errors, []);
  await context.close();
});
