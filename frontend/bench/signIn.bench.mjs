// Time from the sixth digit of a mailed code to the main view, in Chromium against the backend stand-in.
// Run by hand from frontend/: node bench/signIn.bench.mjs [rounds]
import { launchBrowser } from "../e2e/browser.mjs";
import { startRun } from "../e2e/setup.mjs";
import { openStudentPage, seedStudent } from "./studentPage.mjs";
import { summary } from "./summary.mjs";

const ROUNDS = Number(process.argv[2] ?? 10);

const run = await startRun();
const browser = await launchBrowser();
const times = [];
try {
  for (let round = 0; round < ROUNDS; round += 1) {
    const student = await seedStudent(run);
    const { context, page } = await openStudentPage(run, browser, student, { signedIn: false });
    await page.getByRole("button", { name: "Loslegen" }).click();
    await page.getByPlaceholder("Schul-E-Mail-Adresse").fill(student.email);
    await page.getByRole("button", { name: "Weiter" }).click();
    await page.getByRole("heading", { name: "Code eingeben" }).waitFor();
    const code = await run.control.lastCode(student.email);
    // Both moments are taken inside the page: the input that completes the code, and the main view's first drawing.
    const measured = page.evaluate(
      () =>
        new Promise((resolve) => {
          let typed = 0;
          document.addEventListener("input", () => (typed = performance.now()), { capture: true, once: true });
          const seen = () => document.querySelector('nav[aria-label="Hauptnavigation"]') !== null;
          new MutationObserver((_, observer) => {
            if (!seen()) return;
            observer.disconnect();
            resolve(performance.now() - typed);
          }).observe(document.body, { childList: true, subtree: true });
        }),
    );
    await page.getByLabel("Ziffer 1").fill(code);
    times.push(await measured);
    await context.close();
  }
} finally {
  await browser.close();
  await run.close();
}

console.log(summary("sixth digit to main view", times));
