// Self-started sessions in Debian's Chromium against the backend stand-in, the fake answering at once:
// the time from choosing "Standard Timer" to the lock screen (median of the rounds), the page's CPU time over
// 60 s of lock screen, and the production bundle's JavaScript, raw and Brotli.
// Run by hand from frontend/: node bench/focusSession.bench.mjs [rounds] [cpu seconds]
import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import { launchBrowser } from "../e2e/browser.mjs";
import { frontendDir } from "../e2e/build.mjs";
import { startRun } from "../e2e/setup.mjs";
import { openStudentPage, seedStudent } from "./studentPage.mjs";
import { summary } from "./summary.mjs";

const ROUNDS = Number(process.argv[2] ?? 10);
const CPU_SECONDS = Number(process.argv[3] ?? 60);

function bundleSizes() {
  const out = mkdtempSync(join(tmpdir(), "vantoro-bundle-"));
  try {
    const built = spawnSync("npx", ["vite", "build", "--logLevel", "warn", "--outDir", out, "--emptyOutDir"], {
      cwd: frontendDir,
      stdio: "inherit",
    });
    if (built.status !== 0) throw new Error("the production build failed");
    let raw = 0;
    let brotli = 0;
    for (const name of readdirSync(join(out, "assets")).filter((n) => n.endsWith(".js"))) {
      const bytes = readFileSync(join(out, "assets", name));
      raw += bytes.length;
      brotli += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    }
    return { raw, brotli };
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

const run = await startRun();
const browser = await launchBrowser();
const times = [];
let cpu;
try {
  const student = await seedStudent(run);
  const { context, page } = await openStudentPage(run, browser, student, {
    fake: { profileStore: {}, plan: {}, session: {} },
  });
  await page.getByRole("button", { name: /^Tiefer Fokus/ }).waitFor();

  for (let round = 0; round < ROUNDS; round += 1) {
    await page.getByRole("button", { name: "Session Starten" }).click();
    await page.getByRole("dialog", { name: "Session sperren" }).waitFor();
    // Both moments are taken inside the page: the click on the choice and the lock screen's first drawing.
    times.push(
      await page.evaluate(
        () =>
          new Promise((resolve) => {
            const choice = [...document.querySelectorAll('[role="dialog"] button')].find((b) =>
              b.textContent.startsWith("Standard Timer"),
            );
            const observer = new MutationObserver(() => {
              if (!document.querySelector('[data-testid="lock-screen"]')) return;
              observer.disconnect();
              requestAnimationFrame(() => resolve(performance.now() - clicked));
            });
            observer.observe(document.body, { childList: true, subtree: true });
            const clicked = performance.now();
            choice.click();
          }),
      ),
    );
    await page.getByRole("button", { name: "Session beenden" }).click();
    await page.getByRole("button", { name: "Session Starten" }).waitFor();
  }

  await page.getByRole("button", { name: "Session Starten" }).click();
  await page
    .getByRole("dialog", { name: "Session sperren" })
    .getByRole("button", { name: /^Standard Timer/ })
    .click();
  await page.getByTestId("lock-screen").waitFor();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  const metric = async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
  };
  const before = await metric();
  await new Promise((resolve) => setTimeout(resolve, CPU_SECONDS * 1000));
  const after = await metric();
  cpu = {
    task: after.TaskDuration - before.TaskDuration,
    script: after.ScriptDuration - before.ScriptDuration,
    layout: after.LayoutDuration - before.LayoutDuration,
  };
  await context.close();
} finally {
  await browser.close();
  await run.close();
}

console.log(summary('"Standard Timer" to the lock screen', times));
console.log(
  `page CPU over ${CPU_SECONDS} s of lock screen: tasks ${(cpu.task * 1000).toFixed(0)} ms, ` +
    `script ${(cpu.script * 1000).toFixed(0)} ms, layout ${(cpu.layout * 1000).toFixed(0)} ms`,
);
const { raw, brotli } = bundleSizes();
console.log(`production JavaScript: ${raw} bytes raw, ${brotli} bytes Brotli`);
