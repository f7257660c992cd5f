// The page most benchmarks drive: a student seeded at the run's stand-in, onboarding done, signed in where the
// backend client keeps its session, and the fake native layer set up as the benchmark asks.
import { newContext } from "../e2e/browser.mjs";
import { SESSION_KEY, uniqueEmail } from "../e2e/harness.mjs";

/** Seeds one student (Lena Meier with an address of her own unless given); gives {id, email, session}. */
export async function seedStudent(run, fields = {}) {
  const { students } = await run.control.seed({
    students: [{ email: uniqueEmail("bench"), first_name: "Lena", last_name: "Meier", ...fields }],
  });
  return students[0];
}

/**
 * A fresh context whose pages find STUDENT's onboarding done, `fake` as the fake's setup, and STUDENT signed in
 * unless `signedIn` is false.
 */
export async function studentContext(browser, student, { fake = null, signedIn = true } = {}) {
  const context = await newContext(browser);
  await context.addInitScript(
    ({ key, session, id, fake }) => {
      if (session) localStorage.setItem(key, JSON.stringify(session));
      localStorage.setItem(`vantoro-windows-onboarding-done:${id}`, "1");
      if (fake) window.__vantoroFakeSetup = fake;
    },
    { key: SESSION_KEY, session: signedIn ? student.session : null, id: student.id, fake },
  );
  return context;
}

/** Opens the app in a context of studentContext's; gives {context, page}. */
export async function openStudentPage(run, browser, student, options) {
  const context = await studentContext(browser, student, options);
  const page = await context.newPage();
  await page.goto(run.appOrigin);
  return { context, page };
}
