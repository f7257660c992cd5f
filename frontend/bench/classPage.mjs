// The page the class-session benchmarks drive: Lena of "3a Mathematik" (auto-join off) signed in against the run's
// stand-in, the fake native layer modelling the plan and the lesson, waiting on the main view.
import { newContext } from "../e2e/browser.mjs";
import { SESSION_KEY, uniqueEmail } from "../e2e/harness.mjs";
import { seedSchool } from "../e2e/schedulePages.mjs";

export async function openClassPage(run, browser) {
  const { students } = await run.control.seed({
    students: [{ email: uniqueEmail("bench"), first_name: "Lena", last_name: "Meier" }],
  });
  const student = students[0];
  const { ids } = await seedSchool(run.control, student);
  const context = await newContext(browser);
  await context.addInitScript(
    ({ key, session, id, classId }) => {
      localStorage.setItem(key, JSON.stringify(session));
      localStorage.setItem(`vantoro-windows-onboarding-done:${id}`, "1");
      window.__vantoroFakeSetup = {
        profileStore: {},
        plan: { autoJoin: { [id]: { [classId]: false } } },
        session: {},
        lesson: {},
      };
    },
    { key: SESSION_KEY, session: student.session, id: student.id, classId: ids.c1 },
  );
  const page = await context.newPage();
  await page.goto(run.appOrigin);
  await page.getByRole("navigation", { name: "Hauptnavigation" }).waitFor();
  await page.waitForFunction(() => window.__vantoroFake.callsOf("get_decisions").length > 0);
  return { student, ids, context, page };
}
