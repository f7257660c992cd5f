// What a student notices first, measured by hand (not a test): the time from navigation to the first screen in
// Chromium, median of 20 loads each, for the sign-in welcome without an account and for the main view with a
// remembered account and a plan copy; and the production bundle's JavaScript and CSS, raw, gzip and Brotli, with what
// the first screen loads (index.html's script, its preloads and style sheet), built with the shipped settings and
// with analytics and crash-report keys as a release sets them.
// The loads use the test bundle against the backend stand-in: the production bundle needs the desktop app's binding.
//   node e2e/figures.mjs [loads]
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { extname, join } from "node:path";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";
import { launchBrowser, newContext } from "./browser.mjs";
import { buildProductionApp } from "./build.mjs";
import { knownAccountStorage, SESSION_KEY, uniqueEmail } from "./harness.mjs";
import { startRun } from "./setup.mjs";

const LOADS = Number(process.argv[2] ?? 20);

// Runs in the page before its own script: the moment the first screen's mark is in the document and drawn.
function watchFirstScreen({ selector, text }) {
  const mark = () =>
    [...document.querySelectorAll(selector)].some((el) => text === undefined || el.textContent === text);
  window.__firstScreen = new Promise((resolve) => {
    const found = () => {
      observer.disconnect();
      requestAnimationFrame(() => resolve(performance.now()));
    };
    const observer = new MutationObserver(() => {
      if (mark()) found();
    });
    observer.observe(document, { childList: true, subtree: true });
  });
}

async function firstScreenTimes(browser, url, mark, storage = {}, fake = {}) {
  const times = [];
  for (let load = 0; load <= LOADS; load += 1) {
    const context = await newContext(browser);
    await context.addInitScript(
      ({ storage, fake }) => {
        if (location.protocol === "about:") return;
        for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
        window.__vantoroFakeSetup = fake;
      },
      { storage, fake },
    );
    await context.addInitScript(watchFirstScreen, mark);
    const page = await context.newPage();
    await page.goto(url);
    const time = await page.evaluate(() => window.__firstScreen);
    // The first load warms Chromium's own caches and is not counted.
    if (load > 0) times.push(time);
    await context.close();
  }
  return times.sort((a, b) => a - b);
}

const ms = (value) => `${value.toFixed(1)} ms`;
const summary = (times) =>
  `median ${ms(times[Math.floor(times.length / 2)])} (min ${ms(times[0])}, max ${ms(times.at(-1))}, ${times.length} loads)`;

async function startUpFigures() {
  const run = await startRun();
  const browser = await launchBrowser();
  try {
    const welcome = await firstScreenTimes(browser, run.appOrigin, { selector: "button", text: "Loslegen" });
    const { students } = await run.control.seed({
      students: [{ email: uniqueEmail("figures"), first_name: "Lena", last_name: "Meier" }],
    });
    const student = students[0];
    const plan = {
      generated_at: new Date().toISOString(),
      student_profiles: [],
      classes: [],
      schedules: [],
      teacher_profiles: [],
      pauses: [],
    };
    const storage = {
      ...knownAccountStorage({
        id: student.id,
        email: student.email,
        created_at: "2026-09-01T08:00:00.000Z",
        app_metadata: { provider: "email" },
        user_metadata: { first_name: "Lena", last_name: "Meier" },
      }),
      [SESSION_KEY]: JSON.stringify(student.session),
      [`vantoro-windows-onboarding-done:${student.id}`]: "1",
    };
    const fake = { profileStore: {}, health: {}, session: {}, lesson: {}, plan: { stored: { [student.id]: plan } } };
    const main = await firstScreenTimes(
      browser,
      run.appOrigin,
      { selector: 'nav[aria-label="Hauptnavigation"]' },
      storage,
      fake,
    );
    return { welcome, main };
  } finally {
    await browser.close();
    await run.close();
  }
}

// Keys of the form a release sets; nothing is sent while the figures are taken.
const RELEASE_KEYS = {
  VITE_ANALYTICS_KEY: "phc_Xr7TnWq2LbVcY8hKdMz3FsJe6GpUa9RtNk4QwHx5Cv1D",
  VITE_ANALYTICS_HOST: "https://eu.i.posthog.com",
  VITE_CRASH_DSN: "https://3b7e1f0c9a2d4e6f8b1c3d5e7f9a0b2c@o4500000000000000.ingest.de.sentry.io/4500000000000000",
};

function sizesOf(file) {
  const bytes = readFileSync(file);
  return {
    raw: bytes.length,
    gzip: gzipSync(bytes, { level: 9 }).length,
    brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
  };
}

function add(total, sizes) {
  for (const key of Object.keys(sizes)) total[key] = (total[key] ?? 0) + sizes[key];
  return total;
}

function bundleFigures(settings = {}) {
  const outDir = mkdtempSync(join(tmpdir(), "vantoro-figures-"));
  try {
    buildProductionApp(outDir, settings);
    const assets = join(outDir, "assets");
    const totals = {};
    for (const name of readdirSync(assets).sort()) {
      const kind = { ".js": "JavaScript", ".css": "CSS" }[extname(name)];
      if (!kind) continue;
      const sizes = sizesOf(join(assets, name));
      console.log(`  ${name}: ${describe(sizes)}`);
      add((totals[kind] ??= {}), sizes);
    }
    // What the page asks for before anything is drawn; chunks imported later are not part of it.
    const html = readFileSync(join(outDir, "index.html"), "utf8");
    const firstLoads = [...html.matchAll(/<(?:script|link)\b[^>]*(?:src|href)="\/(assets\/[^"]+\.(?:js|css))"/g)];
    totals["first screen (script, preloads, style sheet)"] = firstLoads.reduce(
      (total, [, path]) => add(total, sizesOf(join(outDir, path))),
      {},
    );
    return totals;
  } finally {
    rmSync(outDir, { recursive: true, force: true });
  }
}

const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const kb = (bytes) => `${(bytes / 1000).toFixed(1)} kB`;
const describe = (sizes) =>
  `raw ${kib(sizes.raw)}, gzip ${kib(sizes.gzip)} (${kb(sizes.gzip)}), Brotli ${kib(sizes.brotli)}`;

const load = () =>
  loadavg()
    .map((v) => v.toFixed(2))
    .join(", ");

console.log(`load average before: ${load()}`);
for (const [label, settings] of [
  ["shipped settings (no analytics or crash-report keys)", {}],
  ["with analytics and crash-report keys", RELEASE_KEYS],
]) {
  console.log(`production bundle, ${label}:`);
  const totals = bundleFigures(settings);
  for (const [kind, sizes] of Object.entries(totals)) console.log(`${kind}: ${describe(sizes)}`);
}
const { welcome, main } = await startUpFigures();
console.log(`navigation to the sign-in welcome (no account): ${summary(welcome)}`);
console.log(`navigation to the main view (remembered account, plan copy): ${summary(main)}`);
console.log(`load average after: ${load()}`);
