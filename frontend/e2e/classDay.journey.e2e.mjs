// A class day, as a student meets it: the laptop starts at school without a connection, with the account and the
// plan the service kept from yesterday; a planned lesson is offered and joined offline; back online the student
// leaves it, joins a second class by its code, gets the reminder of its next lesson and skips it; in the afternoon
// a teacher starts a session, whose invitation arrives through realtime, and the student joins, leaves, joins
// again, until the teacher ends it. The backend stand-in and every model of the fake native layer take part. A second
// start finds the sign-in expired as well as the connection gone, and still gets the lesson offered.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { CHROME_READY, CHROME_READY_PROTECTION, callsOf, knownStudentStorage, until } from "./harness.mjs";
import { useJourneys } from "./journeyKit.mjs";
import { LESEN_PROFILE, MATHE_PROFILE, lessonKey, zurich } from "./schedulePages.mjs";

const { e2e, journey } = useJourneys();

/** Monday 14 December 2026 in Zurich, at TIME. */
const monday = (time) => Date.parse(zurich(time));
const PUBLISHABLE_KEY = readFileSync(new URL("../.env.e2e", import.meta.url), "utf8").match(
  /^VITE_BACKEND_PUBLISHABLE_KEY=(\S+)$/m,
)[1];

/** A remote function as the service calls it, with the publishable key or an account's token. */
async function serviceCall(name, body, bearer = PUBLISHABLE_KEY) {
  const reply = await fetch(`${e2e.backendUrl}/rest/v1/rpc/${name}`, {
    method: "POST",
    headers: { apikey: PUBLISHABLE_KEY, authorization: `Bearer ${bearer}`, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  assert.ok(reply.ok, `${name}: ${reply.status}`);
  const text = await reply.text();
  return text ? JSON.parse(text) : null;
}

/**
 * The student's school: "3a Mathematik" (Frau Keller, Monday 10:00–10:45), of which the student is a member,
 * and "4b Deutsch" (Herr Brun, Monday 13:30–15:00 and Friday 14:00–14:45), joined later by its code.
 */
async function seedClassDay(student) {
  const { ids } = await e2e.control.seed({
    teacher_profiles: [
      { key: "mathe", ...MATHE_PROFILE },
      { key: "lesen", ...LESEN_PROFILE },
    ],
    classes: [
      { key: "c1", name: "3a Mathematik", color: "green", teacher: "Frau Keller" },
      { key: "c2", name: "4b Deutsch", teacher: "Herr Brun" },
    ],
    class_memberships: [{ class_id: "c1", student_id: student.id }],
    class_schedules: [
      { key: "mo1", class_id: "c1", profile_id: "mathe", day: 1, start_time: "10:00", end_time: "10:45" },
      { key: "mo2", class_id: "c2", profile_id: "lesen", day: 1, start_time: "13:30", end_time: "15:00" },
      { key: "fr2", class_id: "c2", profile_id: "lesen", day: 5, start_time: "14:00", end_time: "14:45" },
    ],
  });
  const code = (await e2e.control.rows("classes")).find((c) => c.id === ids.c2).join_code;
  return { ids, code };
}

/**
 * What the service kept from an earlier start: its device token for the student and the plan it fetched with it,
 * made this morning at 07:45.
 */
async function keptByService(student) {
  const token = randomBytes(32).toString("hex");
  await serviceCall(
    "enroll_device",
    { p_token: token, p_label: "PC-TEST", p_platform: "windows", p_replaces: true },
    student.session.access_token,
  );
  const { snapshot } = await serviceCall("get_device_plan", { p_device_token: token });
  return { token, plan: { ...snapshot, generated_at: zurich("07:45") } };
}

/** The console errors of a page whose requests to the backend are refused. */
function expectOffline(j) {
  j.expectConsoleError(/^Failed to load resource: net::ERR_CONNECTION_REFUSED$/);
  // The crash-report client names the host in the message; a request that fails before it is loaded has none.
  j.expectConsoleError(/^(Auth[A-Za-z]*)?TypeError: Failed to fetch( \(127\.0\.0\.1:\d+\))?($|\n)/);
}

/** Moves the page's clock forward to TIME (ms), firing every timer due on the way once. */
async function forwardTo(page, time) {
  const now = await page.evaluate(() => Date.now());
  await page.clock.fastForward(Math.max(0, time - now));
}

journey("a class day", async (j) => {
  const student = await e2e.seedStudent();
  j.secret(student.session.access_token, student.session.refresh_token);
  const { ids, code } = await seedClassDay(student);
  j.secret(code);
  const kept = await keptByService(student);
  j.secret(kept.token);
  const lessonRef = (schedule, start) => ({
    schedule_id: schedule,
    scheduled_start_at: zurich(start),
    session_id: null,
  });

  // 09:50, no connection: every request of the page to the stand-in is refused.
  expectOffline(j);
  const { page, reconnect } = await j.openSignedIn(student, {
    offline: true,
    clock: monday("09:50"),
    storage: knownStudentStorage(student),
    fake: {
      health: { browsers: [CHROME_READY] },
      plan: {
        stored: { [student.id]: kept.plan },
        devices: { [student.id]: kept.token },
        autoJoin: { [student.id]: { [ids.c1]: false } },
      },
    },
  });
  const nav = page.getByRole("navigation", { name: "Hauptnavigation" });
  await nav.waitFor();
  await j.shot(page, "offline-dashboard");

  await nav.getByRole("button", { name: "Zeitplan" }).click();
  await page.getByText("Zuletzt aktualisiert: heute, 07:45", { exact: true }).waitFor();
  await page.getByText("10:00–10:45").waitFor();
  await j.shot(page, "offline-week");

  await nav.getByRole("button", { name: "Schulportal" }).click();
  await page.getByText("Zuletzt aktualisiert: heute, 07:45", { exact: true }).waitFor();
  await page.getByRole("button", { name: "Beitreten" }).click();
  await page.getByRole("status").getByText("Verbinde dich mit dem Internet, um einem Kurs beizutreten.").waitFor();
  await j.shot(page, "offline-portal-join");
  await page.getByRole("button", { name: "Optionen für 3a Mathematik" }).click();
  await page.getByRole("menuitem", { name: "Kurs verlassen" }).click();
  await page.getByRole("status").getByText("Verbinde dich mit dem Internet, um den Kurs zu verlassen.").waitFor();
  await j.shot(page, "offline-portal-leave");
  await page.keyboard.press("Escape");

  // 10:05: the 30 s check finds no backend and offers the running lesson of the class without auto-join.
  const overlay = page.getByTestId("invitation-overlay");
  assert.equal(await overlay.count(), 0, "no offer before the lesson");
  await forwardTo(page, monday("10:05"));
  await overlay.getByText("Frau Keller lädt dich ein").waitFor();
  await overlay.getByText("45 Min. · bis 10:45").waitFor();
  await page.waitForTimeout(1_600); // the ring has grown in
  await j.shot(page, "offline-offer");
  await page.getByRole("button", { name: "Fokus starten" }).click();
  const lock = page.getByTestId("lock-screen");
  await lock.getByText("Von Frau Keller gestartet").waitFor();
  await until(async () => (await overlay.count()) === 0, "the joining view to go");
  assert.deepEqual(await callsOf(page, "lesson_join_planned"), [
    { student: student.id, lesson: lessonRef(ids.mo1, "10:00") },
  ]);
  assert.deepEqual(await callsOf(page, "lesson_join"), []);
  await lock.getByText("Frau Keller sieht nicht, was du machst.").waitFor();
  await j.shot(page, "offline-lesson-lock");

  // The connection comes back: the next probe finds the stand-in, and the plan and the sessions are read again.
  const backOnline = await e2e.nextRequestIndex();
  await reconnect();
  await page.clock.fastForward("01:00");
  const asked = async (fn, caller) =>
    (await e2e.requests({ since: backOnline, function: fn, method: "POST" })).filter(
      (r) => r.status === 200 && (r.caller.id ?? r.caller.token) === caller,
    );
  await until(async () => (await asked("get_my_active_session", student.id)).length > 0, "the sessions read again");
  await until(async () => (await asked("get_device_plan", kept.token)).length > 0, "the plan fetched again");
  await lock.getByText("Von Frau Keller gestartet").waitFor();

  await lock.getByRole("button", { name: "Session beenden" }).click();
  const leave = page.getByRole("alertdialog", { name: "Session wirklich verlassen?" });
  await leave
    .getByText("Du verlässt die Lektion vor Ablauf der Zeit. Deine Lehrperson wird darüber informiert.")
    .waitFor();
  await j.shot(page, "leave-planned-lesson");
  await leave.getByRole("button", { name: "Trotzdem verlassen" }).click();
  await nav.waitFor();
  assert.equal(await callsOf(page, "lesson_leave").then((c) => c.length), 1);
  assert.equal(await lock.count(), 0);
  // A planned lesson without a live session is not offered again.
  assert.equal(await page.getByRole("region", { name: "Laufende Fokus-Session" }).count(), 0);
  await j.shot(page, "after-planned-lesson");

  // A second class, joined by its code; its lessons show in the week view.
  await nav.getByRole("button", { name: "Schulportal" }).click();
  await page.getByRole("heading", { name: "Deine Kurse" }).waitFor();
  assert.equal(await page.getByText(/^Zuletzt aktualisiert/).count(), 0, "online the line is not shown");
  await page.getByRole("button", { name: "Beitreten" }).click();
  const dialog = page.getByRole("dialog", { name: "Kurs beitreten" });
  await dialog.getByRole("textbox", { name: "Kurs-Code" }).pressSequentially(code.toLowerCase());
  await dialog.getByText("Erfolgreich beigetreten!").waitFor();
  await j.shot(page, "class-joined");
  await dialog.waitFor({ state: "detached" });
  const cards = page.locator('[aria-labelledby="classes-title"] li h3');
  await cards.getByText("4b Deutsch").waitFor();
  assert.deepEqual(await cards.allTextContents(), ["3a Mathematik", "4b Deutsch"]);
  assert.deepEqual(
    (await asked("join_class_by_code", student.id)).map((r) => r.json),
    [{ p_join_code: code }],
  );
  await j.shot(page, "portal-two-classes");

  await nav.getByRole("button", { name: "Zeitplan" }).click();
  await page.getByText("13:30–15:00").waitFor();
  const days = page.getByRole("region", { name: "Woche wählen" });
  assert.equal(await days.getByRole("button", { name: "Fr 18" }).getByTestId("lesson-dot").count(), 1);
  await j.shot(page, "week-two-classes");

  // 13:25: the reminder of the next lesson of the class with auto-join; its action skips the lesson.
  assert.deepEqual(await callsOf(page, "notify_upcoming_teacher_session"), []);
  await forwardTo(page, monday("13:25"));
  const key = lessonKey(ids.mo2, zurich("13:30"));
  const reminders = await until(async () => {
    const calls = await callsOf(page, "notify_upcoming_teacher_session");
    return calls.length > 0 && calls;
  }, "the reminder");
  assert.deepEqual(reminders, [{ occurrenceKey: key, className: "4b Deutsch", startsAtLabel: "13:30" }]);
  await page.evaluate((k) => window.__vantoroFake.emit("upcoming-session-skipped", k), key);
  await page.getByText("Übersprungen").waitFor();
  assert.deepEqual(await callsOf(page, "lesson_decision"), [
    {
      student: student.id,
      lesson: lessonRef(ids.mo2, "13:30"),
      decision: "skipped",
      endsAt: zurich("15:00"),
      retract: false,
    },
  ]);
  await j.shot(page, "week-skipped-from-reminder");

  // The teacher's session runs on the stand-in's clock: the page's clock catches up with it.
  await page.clock.setSystemTime(Date.now());
  const [participants] = await e2e.channelsJoined(student);
  const { next: deliveredSince } = await e2e.control.realtime(Number.MAX_SAFE_INTEGER);
  const { session } = await e2e.control.teacher("start-session", {
    class_id: ids.c2,
    profile_id: ids.lesen,
    duration_minutes: 45,
  });
  await overlay.getByText("Herr Brun lädt dich ein").waitFor();
  await overlay.getByText(/Webseiten blockiert · anzeigen/).waitFor();
  await page.waitForTimeout(1_600);
  await j.shot(page, "invitation");
  const { deliveries } = await e2e.control.realtime(deliveredSince);
  assert.ok(
    deliveries.some((d) => d.topic === participants && d.user === student.id && d.table === "session_participants"),
    "the invitation went out on the student's participants channel",
  );

  await overlay.getByRole("button", { name: "Fokus starten" }).click();
  await lock.getByText("Von Herr Brun gestartet").waitFor();
  assert.deepEqual((await callsOf(page, "lesson_join")).at(-1), {
    student: student.id,
    sessionId: session.id,
    auto: false,
  });
  const privacy = lock.getByText("Deine Privatsphäre");
  await privacy.waitFor();
  for (const text of [
    "Herr Brun sieht nicht, was du machst.",
    "Deine Lehrperson sieht",
    "Ob du an der Fokus-Session teilgenommen hast",
    "Bleibt auf diesem Gerät",
    "Welche Seiten du öffnest",
  ])
    await lock.getByText(text, { exact: true }).waitFor();
  await until(async () => (await overlay.count()) === 0, "the joining view to go");
  await j.shot(page, "session-lock");

  const announced = async () => (await e2e.presence(session.id))[student.id]?.metas ?? [];
  const [presence] = await until(async () => {
    const metas = await announced();
    return metas.length > 0 && metas;
  }, "the announcement");
  assert.equal(presence.student_id, student.id);
  assert.deepEqual(presence.protection, CHROME_READY_PROTECTION);

  await lock.getByRole("button", { name: "Session beenden" }).click();
  await leave.getByRole("button", { name: "Trotzdem verlassen" }).click();
  const banner = page.getByRole("region", { name: "Laufende Fokus-Session" });
  await banner.getByRole("button", { name: "Wieder beitreten" }).waitFor();
  assert.match(await banner.innerText(), /Fokus-Session läuft · 4b Deutsch · 4\d:\d\d verbleibend/);
  await until(async () => (await announced()).length === 0, "the presence to end with the leave");
  await j.shot(page, "banner-rejoin");

  assert.deepEqual(await asked("rejoin_session", student.id), []);
  await banner.getByRole("button", { name: "Wieder beitreten" }).click();
  await lock.getByText("Von Herr Brun gestartet").waitFor();
  assert.deepEqual(
    (await asked("rejoin_session", student.id)).map((r) => r.json),
    [{ p_session_id: session.id, p_client_version: "0.2.0" }],
  );
  assert.equal((await callsOf(page, "lesson_join")).length, 2);
  await until(async () => (await announced()).length > 0, "the announcement after joining again");
  await j.shot(page, "session-lock-rejoined");

  // The teacher ends the session: the change reaches the page through realtime, the service drops the lesson.
  await e2e.control.teacher("end-session", { session_id: session.id });
  await nav.waitFor();
  assert.equal(await lock.count(), 0);
  assert.ok((await callsOf(page, "refresh_lesson")).length > 0);
  await until(async () => (await announced()).length === 0, "the presence to end");
  assert.equal(await banner.count(), 0);
  await j.shot(page, "session-ended");
});

journey("an offline start after the sign-in expired still offers the running lesson", async (j) => {
  const student = await e2e.seedStudent();
  j.secret(student.session.access_token, student.session.refresh_token);
  const { ids } = await seedClassDay(student);
  const kept = await keptByService(student);
  j.secret(kept.token);
  // The access token ran out overnight and cannot be renewed without the backend: the page starts with the
  // cached account alone.
  expectOffline(j);
  j.expectConsoleError(/^AuthRetryableFetchError: Failed to fetch/);
  const start = monday("10:05");
  const { page } = await j.openSignedIn(student, {
    offline: true,
    clock: start,
    accessTokenSeconds: Math.floor((start - Date.now()) / 1000) - 3_600,
    storage: knownStudentStorage(student),
    fake: {
      plan: {
        stored: { [student.id]: kept.plan },
        devices: { [student.id]: kept.token },
        autoJoin: { [student.id]: { [ids.c1]: false } },
      },
    },
  });
  const overlay = page.getByTestId("invitation-overlay");
  await overlay.getByText("Frau Keller lädt dich ein").waitFor();
  await page.waitForTimeout(1_600); // the ring has grown in
  await j.shot(page, "offer-without-sign-in");
  await overlay.getByRole("button", { name: "Fokus starten" }).click();
  await page.getByTestId("lock-screen").getByText("Von Frau Keller gestartet").waitFor();
  await until(async () => (await overlay.count()) === 0, "the joining view to go");
  assert.deepEqual(await callsOf(page, "lesson_join_planned"), [
    {
      student: student.id,
      lesson: { schedule_id: ids.mo1, scheduled_start_at: zurich("10:00"), session_id: null },
    },
  ]);
  await j.shot(page, "lesson-without-sign-in");
});
