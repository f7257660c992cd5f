// The page the class-session benchmarks drive: Lena of "3a Mathematik" (auto-join off) signed in against the run's
// stand-in, the fake native layer modelling the plan and the lesson, waiting on the main view.
import { seedSchool } from "../e2e/schedulePages.mjs";
import { openStudentPage, seedStudent } from "./studentPage.mjs";

export async function openClassPage(run, browser) {
  const student = await seedStudent(run);
  const { ids } = await seedSchool(run.control, student);
  const { context, page } = await openStudentPage(run, browser, student, {
    fake: {
      profileStore: {},
      plan: { autoJoin: { [student.id]: { [ids.c1]: false } } },
      session: {},
      lesson: {},
    },
  });
  await page.getByRole("navigation", { name: "Hauptnavigation" }).waitFor();
  await page.waitForFunction(() => window.__vantoroFake.callsOf("get_decisions").length > 0);
  return { student, ids, context, page };
}
