// Figures of the week view and the school portal in Debian's Chromium, run by hand: node bench/schedule.bench.mjs
// - from a click on "Nächste Woche" or "Vorherige Woche" to the selected day's lessons of that week drawn, with
//   40 lessons a week in the plan (median of 20);
// - from the sixth letter of a join code to the new class card, through the fake native layer's plan model and
//   the backend stand-in (median of 10).
import { launchBrowser } from "../e2e/browser.mjs";
import { MATHE_PROFILE, MONDAY_0900, planFake } from "../e2e/schedulePages.mjs";
import { startRun } from "../e2e/setup.mjs";
import { seedStudent, studentContext } from "./studentPage.mjs";
import { median } from "./summary.mjs";

const ms = (value) => `${value.toFixed(1)} ms`;
const CLASSES = 5;
const JOINS = 10;

const run = await startRun();
const browser = await launchBrowser();
try {
  const student = await seedStudent(run, {
    email: "bench.plan@schule.example.ch",
    first_name: "Bench",
    last_name: "Mark",
  });
  // Five classes, each with eight lessons a week: 40 lessons from Monday to Friday.
  const classKeys = Array.from({ length: CLASSES }, (_, i) => `c${i}`);
  const rules = classKeys.flatMap((key, c) =>
    Array.from({ length: 8 }, (_, n) => {
      const hour = String(7 + c + (n >= 5 ? 6 : 0)).padStart(2, "0");
      return { class_id: key, profile_id: "mathe", day: 1 + (n % 5), start_time: `${hour}:00`, end_time: `${hour}:45` };
    }),
  );
  const seeded = await run.control.seed({
    teacher_profiles: [{ key: "mathe", ...MATHE_PROFILE }],
    classes: [
      ...classKeys.map((key, i) => ({ key, name: `Kurs ${i + 1}`, teacher: "Frau Keller" })),
      ...Array.from({ length: JOINS }, (_, i) => ({ key: `j${i}`, name: `Beitritt ${i + 1}`, teacher: "Herr Brun" })),
    ],
    class_memberships: classKeys.map((key) => ({ class_id: key, student_id: student.id })),
    class_schedules: rules,
  });
  const rows = await run.control.rows("classes");
  const joinCodes = Array.from({ length: JOINS }, (_, i) => rows.find((c) => c.id === seeded.ids[`j${i}`]).join_code);

  const context = await studentContext(browser, student, { fake: planFake() });
  const page = await context.newPage();
  await page.clock.install({ time: MONDAY_0900 });
  await page.goto(run.appOrigin);
  await page.getByRole("button", { name: "Zeitplan" }).click();
  await page.getByText("Kurs 1").first().waitFor();
  const lessonsShown = await page.locator('[aria-labelledby="schedule-day-title"] li').count();

  // From the click to the frame in which the day shows its lessons under the new week's date.
  const weekChange = (label) =>
    page.evaluate(
      (label) =>
        new Promise((resolve) => {
          const title = document.getElementById("schedule-day-title");
          const before = title.textContent;
          const start = performance.now();
          const check = () => {
            const entries = document.querySelectorAll('[aria-labelledby="schedule-day-title"] li').length;
            if (title.textContent !== before && entries > 0) resolve(performance.now() - start);
            else requestAnimationFrame(check);
          };
          document.querySelector(`button[aria-label="${label}"]`).click();
          requestAnimationFrame(check);
        }),
      label,
    );
  const weekTimes = [];
  for (let i = 0; i < 10; i++) {
    weekTimes.push(await weekChange("Nächste Woche"));
    weekTimes.push(await weekChange("Vorherige Woche"));
  }

  await page.getByRole("button", { name: "Schulportal" }).click();
  const joinTimes = [];
  for (let i = 0; i < JOINS; i++) {
    await page.getByRole("button", { name: "Beitreten", exact: true }).click();
    const input = page.getByRole("textbox", { name: "Kurs-Code" });
    await input.fill(joinCodes[i].slice(0, 5));
    const name = `Beitritt ${i + 1}`;
    const timing = page.evaluate(
      (name) =>
        new Promise((resolve) => {
          let start = null;
          document.addEventListener("input", () => (start ??= performance.now()), { capture: true, once: true });
          const check = () => {
            const card = [...document.querySelectorAll('[aria-labelledby="classes-title"] li h3')].some(
              (h) => h.textContent === name,
            );
            if (card && start !== null) resolve(performance.now() - start);
            else requestAnimationFrame(check);
          };
          requestAnimationFrame(check);
        }),
      name,
    );
    await input.press(joinCodes[i][5]);
    joinTimes.push(await timing);
    await page.getByRole("dialog", { name: "Kurs beitreten" }).waitFor({ state: "detached" });
  }
  await context.close();

  console.log(`week change with 40 lessons a week (${lessonsShown} on the day shown): median ${ms(median(weekTimes))}`);
  console.log(`sixth letter of a join code to the new class card: median ${ms(median(joinTimes))}`);
} finally {
  await browser.close();
  await run.close();
}
