// The shipped settings in real Chromium. No name resolves but 127.0.0.1's and every outside request is recorded and
// aborted, so nothing leaves the machine.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { buildProductionApp, frontendDir } from "./build.mjs";
import { launchBrowser, newContext } from "./browser.mjs";
import { serveStatic } from "./standIns.mjs";

const shots = join(frontendDir, "test-results", "e2e");
const PLACEHOLDER_BACKEND = "backend.vantoro.invalid";
// Public files that hold no data of ours: the page's web fonts.
const WEB_FONT_HOSTS = new Set(["fonts.googleapis.com", "fonts.gstatic.com"]);
const VENDOR_HOSTS = /supabase\.(co|com|in)\b|posthog\.com|sentry\.io/i;

const STUDENT = {
  id: "7c9e6679-7425-40de-944b-e07fc1f90ae7",
  email: "lena.meier@schule.example.ch",
  created_at: "2026-09-01T08:00:00.000Z",
  app_metadata: { provider: "email" },
  user_metadata: { first_name: "Lena", last_name: "Meier" },
};

let appDir;
let app;
let browser;

before(async () => {
  mkdirSync(shots, { recursive: true });
  appDir = mkdtempSync(join(tmpdir(), "vantoro-production-"));
  buildProductionApp(appDir);
  app = await serveStatic(appDir);
  browser = await launchBrowser([`--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1`]);
});

after(async () => {
  await browser?.close();
  await app?.close();
  if (appDir) rmSync(appDir, { recursive: true, force: true });
});

function filesUnder(folder) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name));
}

test("the shipped bundle names no host of the backend, analytics or crash-report vendors", () => {
  const named = filesUnder(appDir).flatMap((file) =>
    [...readFileSync(file, "utf8").matchAll(new RegExp(VENDOR_HOSTS, "gi"))].map((m) => `${file}: ${m[0]}`),
  );
  assert.deepEqual(named, []);
});

test("a start with the shipped settings sends no request and shows the main view offline", async () => {
  const context = await newContext(browser);
  const outside = [];
  await context.route("**/*", (route) => {
    if (new URL(route.request().url()).origin === app.origin) return route.continue();
    outside.push(route.request().url());
    return route.abort("blockedbyclient");
  });
  context.on("websocket", (socket) => outside.push(socket.url()));
  await context.addInitScript(
    ({ host, student }) => {
      localStorage.setItem(`vantoro-known-account:${host}`, JSON.stringify(student));
      localStorage.setItem(`vantoro-windows-onboarding-done:${student.id}`, "1");
      // An expired session makes the backend client want to refresh it at once.
      localStorage.setItem(
        `sb-${host.split(".")[0]}-auth-token`,
        JSON.stringify({
          access_token: "expired",
          refresh_token: "refresh",
          token_type: "bearer",
          expires_in: 3600,
          expires_at: 1_000_000,
          user: student,
        }),
      );
    },
    { host: PLACEHOLDER_BACKEND, student: STUDENT },
  );
  const page = await context.newPage();
  const consoleLines = [];
  const errors = [];
  page.on("console", (message) => consoleLines.push(message.text()));
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(app.origin);

  await page.getByRole("navigation", { name: "Hauptnavigation" }).waitFor();
  await page.getByText("Offline noch nicht verfügbar.").waitFor();
  await page.waitForLoadState("networkidle");
  await page.screenshot({ path: join(shots, "production-start.png") });

  const notFonts = outside.filter((url) => !WEB_FONT_HOSTS.has(new URL(url).hostname));
  assert.deepEqual(notFonts, []);
  const placeholderLines = consoleLines.filter((line) => line.includes("VITE_BACKEND_URL"));
  assert.equal(placeholderLines.length, 1, consoleLines.join("\n"));
  assert.match(placeholderLines[0], /reserved \.invalid domain/);
  assert.deepEqual(errors, []);
  await context.close();
});
