// Figures of the profile feature in Debian's Chromium, run by hand: node bench/profiles.bench.mjs
// - the catalog build and check before the first drawing (cold page, median of 25 loads);
// - drawing the editor's "Apps" section with the whole catalog and 300 further programs installed (median of 15);
// - unfolding "Weitere Programme" with those 300 programs (median of 15).
import { mkdtempSync, renameSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "vite";
import { frontendDir } from "../e2e/build.mjs";
import { launchBrowser, newContext } from "../e2e/browser.mjs";
import { arrivePlan, profileFake } from "../e2e/profilePages.mjs";
import { startRun } from "../e2e/setup.mjs";
import { serveStatic } from "../e2e/standIns.mjs";
import catalog from "../src/features/profiles/data/app-catalog.json" with { type: "json" };
import { openStudentPage, seedStudent } from "./studentPage.mjs";
import { median } from "./summary.mjs";

const ms = (value) => `${value.toFixed(2)} ms`;

const DETECTED = [
  ...catalog.apps.flatMap((app) => app.variants.map((v) => ({ exe: v.exe, name: v.name ?? app.name }))),
  ...Array.from({ length: 300 }, (_, i) => ({ exe: `programm${i}.exe`, name: `Programm ${i}` })),
];

const work = mkdtempSync(join(tmpdir(), "vantoro-bench-"));
const run = await startRun();
const browser = await launchBrowser();
try {
  const benchDir = join(work, "catalog");
  await build({
    root: frontendDir,
    mode: "e2e",
    logLevel: "warn",
    build: { outDir: benchDir, emptyOutDir: true, rollupOptions: { input: join(frontendDir, "bench/catalog.html") } },
  });
  // The page at the root, where the static server looks for it.
  renameSync(join(benchDir, "bench", "catalog.html"), join(benchDir, "index.html"));
  const catalogPage = await serveStatic(benchDir);

  const catalogTimes = [];
  for (let i = 0; i < 25; i++) {
    const context = await newContext(browser);
    const page = await context.newPage();
    await page.goto(catalogPage.origin);
    catalogTimes.push(await page.waitForFunction(() => window.__catalogMs).then((h) => h.jsonValue()));
    await context.close();
  }

  const student = await seedStudent(run, {
    email: "bench@schule.example.ch",
    first_name: "Bench",
    last_name: "Mark",
  });
  const { context, page } = await openStudentPage(run, browser, student, { fake: profileFake(DETECTED) });
  await arrivePlan(page);
  await page.evaluate(async () => {
    const store = window.__vantoroFakeStores.app;
    await store.getState().loadDetectedApps();
    store.getState().openProfileEditor(null);
  });
  const nav = page.getByRole("navigation", { name: "Bereiche des Profils" });
  await nav.waitFor();
  // From the click to the next frame after the section is drawn.
  const timeClick = (selector) =>
    page.evaluate(
      (sel) =>
        new Promise((resolve) => {
          const target = eval(sel);
          const start = performance.now();
          target.click();
          requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start)));
        }),
      selector,
    );
  const navButton = (title) =>
    `[...document.querySelectorAll('nav[aria-label="Bereiche des Profils"] button')].find((b) => b.textContent.startsWith("${title}"))`;
  const moreButton = `document.querySelector('button[aria-label^="Weitere Programme"]')`;
  const drawApps = [];
  const unfoldMore = [];
  for (let i = 0; i < 15; i++) {
    await timeClick(navButton("Allgemein"));
    drawApps.push(await timeClick(navButton("Apps")));
    unfoldMore.push(await timeClick(moreButton));
  }
  await context.close();
  await catalogPage.close();

  console.log(`catalog build and check before the first drawing: median ${ms(median(catalogTimes))}`);
  console.log(`editor "Apps" section, whole catalog and 300 further programs: median ${ms(median(drawApps))}`);
  console.log(`unfolding "Weitere Programme" with 300 programs: median ${ms(median(unfoldMore))}`);
} finally {
  await browser.close();
  await run.close();
  rmSync(work, { recursive: true, force: true });
}
