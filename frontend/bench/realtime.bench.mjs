// Realtime in Debian's Chromium against the backend stand-in: the time from a teacher's invitation written at the
// stand-in to the overlay drawn on screen (through the participants channel, no window focus), and from a dropped
// socket to the student's four change channels joined again. Each round a teacher starts a new live session and
// the student declines it.
// Run by hand from frontend/: node bench/realtime.bench.mjs [rounds]
import { launchBrowser } from "../e2e/browser.mjs";
import { startRun } from "../e2e/setup.mjs";
import { openClassPage } from "./classPage.mjs";
import { summary } from "./summary.mjs";

const ROUNDS = Number(process.argv[2] ?? 20);
const DROPS = 5;
const WHOLE_MS = { decimals: 0, highest: "worst" };
const OVERLAY = '[data-testid="invitation-overlay"][data-mode="invitation"]';

async function untilTrue(check) {
  for (;;) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

const run = await startRun();
const browser = await launchBrowser();
const toOverlay = [];
const toRejoined = [];
try {
  const { student, ids, context, page } = await openClassPage(run, browser);

  const joinedChannels = async (after = 0) => {
    const { sockets } = await run.control.realtime(Number.MAX_SAFE_INTEGER);
    const topics = sockets
      .filter((s) => s.open && s.id > after)
      .flatMap((s) => s.channels.filter((c) => c.user === student.id).map((c) => c.topic));
    return topics.filter((t) => t.startsWith("realtime:student-")).length === 4;
  };
  await untilTrue(() => joinedChannels());

  for (let round = 0; round < ROUNDS; round += 1) {
    // The observer notes when the overlay is first drawn, in the same clock as this process.
    await page.evaluate((selector) => {
      window.__overlayDrawnAt = null;
      const observer = new MutationObserver(() => {
        if (!document.querySelector(selector)) return;
        observer.disconnect();
        requestAnimationFrame(() => (window.__overlayDrawnAt = Date.now()));
      });
      observer.observe(document.body, { childList: true, subtree: true, attributes: true });
    }, OVERLAY);
    const written = Date.now();
    const { session } = await run.control.teacher("start-session", {
      class_id: ids.c1,
      profile_id: ids.mathe,
      duration_minutes: 45,
    });
    const drawn = await (
      await page.waitForFunction(() => window.__overlayDrawnAt, null, { timeout: 60_000 })
    ).jsonValue();
    toOverlay.push(drawn - written);
    await page.getByRole("button", { name: "Nicht beitreten" }).click();
    await page.getByTestId("invitation-overlay").waitFor({ state: "detached" });
    await run.control.teacher("end-session", { session_id: session.id });
  }

  for (let round = 0; round < DROPS; round += 1) {
    const { sockets } = await run.control.realtime(Number.MAX_SAFE_INTEGER);
    const known = Math.max(...sockets.map((s) => s.id));
    const dropped = Date.now();
    await run.control.dropRealtime();
    await untilTrue(() => joinedChannels(known));
    toRejoined.push(Date.now() - dropped);
  }
  await context.close();
} finally {
  await browser.close();
  await run.close();
}

console.log(summary("teacher's invitation written to the overlay on screen", toOverlay, WHOLE_MS));
console.log(summary("dropped socket to the four change channels joined again", toRejoined, WHOLE_MS));
