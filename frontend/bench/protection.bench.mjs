// Time from a browser getting the extension in the fake native layer to its setup row showing "Bereit", in
// Debian's Chromium against the backend stand-in. The dialog's re-check every 2.5 s dominates it.
// Run by hand from frontend/: node bench/protection.bench.mjs [rounds]
import { launchBrowser } from "../e2e/browser.mjs";
import { startRun } from "../e2e/setup.mjs";
import { openStudentPage, seedStudent } from "./studentPage.mjs";
import { summary } from "./summary.mjs";

const ROUNDS = Number(process.argv[2] ?? 10);
const MISSING = [{ dir: "Default", name: "Person 1", extension: false }];

const run = await startRun();
const browser = await launchBrowser();
const times = [];
try {
  const student = await seedStudent(run);
  const { context, page } = await openStudentPage(run, browser, student, {
    fake: { health: { browsers: [{ exe: "chrome.exe", name: "Chrome", profiles: MISSING }] } },
  });
  // Opened by hand, the dialog stays open when the browser turns ready.
  const dialog = page.getByRole("dialog", { name: /^Browser-Schutz/ });
  await dialog.getByRole("button", { name: "Später" }).click();
  await page.evaluate(() => window.__vantoroFakeStores.app.getState().openExtSetup(false));
  const row = dialog.getByRole("listitem", { name: "Chrome" });

  for (let round = 0; round < ROUNDS; round += 1) {
    await page.evaluate((profiles) => window.__vantoroFake.health.setBrowser("chrome.exe", { profiles }), MISSING);
    await row.getByRole("button", { name: "Installieren" }).waitFor();
    // Both moments are taken inside the page: the extension's arrival and the row's first drawing as ready.
    times.push(
      await page.evaluate(
        () =>
          new Promise((resolve) => {
            const ready = () => document.querySelector('li[aria-label="Chrome"] [role="img"][aria-label="Bereit"]');
            const observer = new MutationObserver(() => {
              if (!ready()) return;
              observer.disconnect();
              resolve(performance.now() - arrived);
            });
            observer.observe(document.body, { childList: true, subtree: true });
            const arrived = performance.now();
            window.__vantoroFake.health.installExtension("chrome.exe");
          }),
      ),
    );
  }
  await context.close();
} finally {
  await browser.close();
  await run.close();
}

console.log(summary('extension arrived to row "Bereit"', times, { decimals: 0 }));
