// Time from a browser getting the extension in the fake native layer to its setup row showing "Bereit", in
// Debian's Chromium against the backend stand-in. The dialog's re-check every 2.5 s dominates it.
// Run by hand from frontend/: node bench/protection.bench.mjs [rounds]
import { launchBrowser, newContext } from "../e2e/browser.mjs";
import { SESSION_KEY, uniqueEmail } from "../e2e/harness.mjs";
import { startRun } from "../e2e/setup.mjs";

const ROUNDS = Number(process.argv[2] ?? 10);
const MISSING = [{ dir: "Default", name: "Person 1", extension: false }];

const run = await startRun();
const browser = await launchBrowser();
const times = [];
try {
  const { students } = await run.control.seed({
    students: [{ email: uniqueEmail("bench"), first_name: "Lena", last_name: "Meier" }],
  });
  const student = students[0];
  const context = await newContext(browser);
  await context.addInitScript(
    ({ key, session, id, profiles }) => {
      localStorage.setItem(key, JSON.stringify(session));
      localStorage.setItem(`vantoro-windows-onboarding-done:${id}`, "1");
      window.__vantoroFakeSetup = { health: { browsers: [{ exe: "chrome.exe", name: "Chrome", profiles }] } };
    },
    { key: SESSION_KEY, session: student.session, id: student.id, profiles: MISSING },
  );
  const page = await context.newPage();
  await page.goto(run.appOrigin);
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

const sorted = [...times].sort((a, b) => a - b);
const median = sorted[Math.floor(sorted.length / 2)];
console.log(
  `extension arrived to row "Bereit", ${ROUNDS} rounds: median ${median.toFixed(0)} ms, ` +
    `min ${sorted[0].toFixed(0)} ms, max ${sorted[sorted.length - 1].toFixed(0)} ms`,
);
