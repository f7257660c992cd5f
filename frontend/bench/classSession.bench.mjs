// Class sessions in Debian's Chromium against the backend stand-in, the fake native layer modelling the service's
// plan and lesson: the time from a window focus to the overlay of an invitation that waits at the backend, and from
// "Fokus starten" to the lock screen (medians of the rounds), and for scale one bare request from the page to the
// stand-in. Each round a teacher starts a new live session.
// Run by hand from frontend/: node bench/classSession.bench.mjs [rounds]
import { launchBrowser } from "../e2e/browser.mjs";
import { startRun } from "../e2e/setup.mjs";
import { openClassPage } from "./classPage.mjs";
import { summary } from "./summary.mjs";

const ROUNDS = Number(process.argv[2] ?? 10);

/** Runs ACT inside the page and gives the milliseconds until SELECTOR is drawn. */
const timeUntilDrawn = (page, act, selector) =>
  page.evaluate(
    ([act, selector]) =>
      new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          if (!document.querySelector(selector)) return;
          observer.disconnect();
          requestAnimationFrame(() => resolve(performance.now() - started));
        });
        observer.observe(document.body, { childList: true, subtree: true, attributes: true });
        const started = performance.now();
        if (act === "focus") window.dispatchEvent(new Event("focus"));
        else [...document.querySelectorAll("button")].find((b) => b.textContent === "Fokus starten").click();
      }),
    [act, selector],
  );

const run = await startRun();
const browser = await launchBrowser();
const toOverlay = [];
const toLock = [];
const roundTrip = [];
try {
  const { student, ids, context, page } = await openClassPage(run, browser);

  for (let round = 0; round < ROUNDS; round += 1) {
    const { session } = await run.control.teacher("start-session", {
      class_id: ids.c1,
      profile_id: ids.mathe,
      duration_minutes: 45,
    });
    toOverlay.push(await timeUntilDrawn(page, "focus", '[data-testid="invitation-overlay"][data-mode="invitation"]'));
    toLock.push(await timeUntilDrawn(page, "accept", '[data-testid="lock-screen"]'));
    // For scale on a loaded machine: one request from the page to the stand-in.
    roundTrip.push(
      await page.evaluate(async (url) => {
        const started = performance.now();
        await (await fetch(`${url}/auth/v1/health`)).text();
        return performance.now() - started;
      }, run.backendUrl),
    );
    await run.control.teacher("end-session", { session_id: session.id });
    await page.evaluate(() => window.__vantoroFake.lesson.end());
    await page.getByRole("navigation", { name: "Hauptnavigation" }).waitFor();
    await page.getByTestId("invitation-overlay").waitFor({ state: "detached" });
  }
  await context.close();
} finally {
  await browser.close();
  await run.close();
}

console.log(summary("window focus to the invitation overlay", toOverlay));
console.log(summary('"Fokus starten" to the lock screen', toLock));
console.log(summary("one request from the page to the stand-in", roundTrip));
