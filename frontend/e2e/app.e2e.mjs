// The test build in real Chromium against the fake native layer and the local backend stand-in.
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { buildTestApp, frontendDir } from "./build.mjs";
import { launchBrowser, newContext } from "./browser.mjs";
import { serveStatic, startBackend } from "./standIns.mjs";

const shots = join(frontendDir, "test-results", "e2e");
const appDir = join(frontendDir, "dist-e2e");
const foreignDir = join(frontendDir, "dist-e2e-foreign");

let backend;
let app;
let foreign;
let browser;

const STUDENT = {
  id: "7c9e6679-7425-40de-944b-e07fc1f90ae7",
  email: "lena.meier@schule.example.ch",
  created_at: "2026-09-01T08:00:00.000Z",
  app_metadata: { provider: "email" },
  user_metadata: { first_name: "Lena", last_name: "Meier" },
};

before(async () => {
  mkdirSync(shots, { recursive: true });
  backend = await startBackend();
  buildTestApp(appDir, backend.origin);
  buildTestApp(foreignDir, backend.origin, "127.0.0.2");
  app = await serveStatic(appDir);
  foreign = await serveStatic(foreignDir);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await app?.close();
  await foreign?.close();
  await backend?.close();
  rmSync(appDir, { recursive: true, force: true });
  rmSync(foreignDir, { recursive: true, force: true });
});

/** Opens the app in a fresh context; `storage` and `fake` are in place before the page's script runs. */
async function openApp({ storage = {}, fake = {}, origin = app.origin, path = "/", offline = false } = {}) {
  const context = await newContext(browser);
  const outside = [];
  context.on("request", (req) => {
    const url = new URL(req.url());
    if (url.hostname !== "127.0.0.1" && url.protocol.startsWith("http")) outside.push(req.url());
  });
  if (offline) await context.route(`${backend.origin}/**`, (route) => route.abort("connectionrefused"));
  await context.addInitScript(
    ({ storage, fake }) => {
      for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
      window.__vantoroFakeSetup = fake;
    },
    { storage, fake },
  );
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(origin + path);
  return { context, page, errors, outside };
}

const uiLogLines = (page) => page.evaluate(() => window.__vantoroFake.callsOf("write_ui_log").map((a) => a.message));
const callCount = (page, command) => page.evaluate((c) => window.__vantoroFake.callsOf(c).length, command);

function knownAccount() {
  return {
    "vantoro-known-account:127.0.0.1": JSON.stringify(STUDENT),
    [`vantoro-windows-onboarding-done:${STUDENT.id}`]: "1",
  };
}

test("without a known account the app starts on the sign-in screen and polls the protection", async () => {
  const { context, page, errors, outside } = await openApp();
  await page.getByRole("button", { name: "Loslegen" }).waitFor();
  assert.ok(await page.getByText("Voller Fokus.").isVisible());
  await page.waitForFunction(() => window.__vantoroFake.callsOf("get_protection_health").length > 0);
  const lines = await uiLogLines(page);
  assert.equal(lines[0], "[App:mount] session=null");
  assert.ok(lines.includes("[App:sessionEffect] session=null"));
  assert.ok((await callCount(page, "get_initial_deep_link")) === 1);
  await page.screenshot({ path: join(shots, "sign-in.png") });
  assert.deepEqual(errors, []);
  assert.deepEqual(outside, []);
  await context.close();
});

test("with a known account and no backend the main view opens offline", async () => {
  const { context, page, errors, outside } = await openApp({ storage: knownAccount(), offline: true });
  await page.getByRole("navigation", { name: "Hauptnavigation" }).waitFor();
  await page.getByText("Offline noch nicht verfügbar.").waitFor();
  assert.equal(await page.getByRole("button", { name: "Konto" }).textContent(), "LM");
  const lines = await uiLogLines(page);
  assert.ok(lines.includes("[App:mount] session=null"));
  assert.ok(lines.includes("[App:sessionEffect] session=null"));
  assert.ok((await callCount(page, "get_lesson")) >= 1, "an offline start mirrors the service's lesson");
  await page.screenshot({ path: join(shots, "main-offline.png") });
  assert.deepEqual(errors, []);
  assert.deepEqual(outside, []);
  await context.close();
});

test("a known account that has not finished onboarding passes the onboarding gate", async () => {
  const { context, page, errors } = await openApp({
    storage: { "vantoro-known-account:127.0.0.1": JSON.stringify(STUDENT) },
  });
  await page.locator('[data-placeholder="OnboardingScreen"]').waitFor();
  await page.getByRole("button", { name: "Los geht's" }).click();
  await page.getByRole("navigation", { name: "Hauptnavigation" }).waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});

test("the tabs, the account menu and signing out", async () => {
  const { context, page, errors } = await openApp({ storage: knownAccount() });
  const nav = page.getByRole("navigation", { name: "Hauptnavigation" });
  await nav.waitFor();
  await nav.getByRole("button", { name: "Zeitplan" }).click();
  assert.equal(await nav.getByRole("button", { name: "Zeitplan" }).getAttribute("aria-current"), "page");
  await page.getByRole("button", { name: "Konto" }).click();
  assert.ok(await page.getByText("Lena Meier").isVisible());
  await page.getByRole("menuitem", { name: "Einstellungen" }).click();
  await page.getByRole("heading", { name: "Einstellungen" }).waitFor();
  await page.screenshot({ path: join(shots, "settings.png") });
  await page.getByRole("button", { name: "Konto" }).click();
  await page.getByRole("menuitem", { name: "Abmelden" }).click();
  await page.getByRole("button", { name: "Loslegen" }).waitFor();
  assert.ok((await callCount(page, "end_session")) >= 1, "signing out ends a running focus session");
  const known = await page.evaluate(() => localStorage.getItem("vantoro-known-account:127.0.0.1"));
  assert.equal(known, null);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a build pointed at a foreign backend stops before drawing anything", async () => {
  const { context, page, errors } = await openApp({ origin: foreign.origin });
  await page.waitForFunction(() => document.readyState === "complete");
  await page.waitForTimeout(200);
  assert.deepEqual(errors, ["Sicherheitsabbruch: Production-Build zeigt auf unerlaubten Supabase-Host 127.0.0.2."]);
  assert.equal(await page.locator("#root").innerHTML(), "");
  await context.close();
});

test("start-up: version tracking with cleaned addresses, no context menu, crash reports without the user", async () => {
  backend.received.length = 0;
  const { context, page } = await openApp({
    storage: { "vantoro-last-version": "0.1.0" },
    path: "/?utm_source=newsletter&token=geheim#abschnitt",
  });
  await page.getByRole("button", { name: "Loslegen" }).waitFor();
  const stored = await page.evaluate(() => [
    localStorage.getItem("vantoro-analytics-opened"),
    localStorage.getItem("vantoro-last-version"),
  ]);
  assert.deepEqual(stored, ["1", "0.2.0"]);
  const menuCancelled = await page.evaluate(
    () => !document.body.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true })),
  );
  assert.equal(menuCancelled, true);

  await page.evaluate(() =>
    setTimeout(() => {
      throw new Error("e2e crash probe");
    }),
  );
  const events = () =>
    backend.received
      .filter((r) => r.method === "POST" && r.path.startsWith("/ingest/e"))
      .flatMap((r) => [JSON.parse(r.body)].flat());
  const report = () =>
    backend.received.find((r) => r.path.endsWith("/envelope/") && r.body.includes("e2e crash probe"));
  const deadline = Date.now() + 15_000;
  while ((!report() || events().length < 2) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));

  const byName = Object.fromEntries(events().map((e) => [e.event, e.properties]));
  assert.equal(byName.app_opened?.is_first_open, true);
  assert.equal(byName.app_updated?.from_version, "0.1.0");
  assert.equal(byName.app_updated?.to_version, "0.2.0");
  assert.equal(byName.app_opened.app, "desktop");
  assert.equal(byName.app_opened.app_version, "0.2.0");
  assert.equal(byName.app_opened.$current_url, `${app.origin}/?utm_source=newsletter`);

  assert.ok(report(), "the crash report reaches the stand-in");
  assert.match(report().body, /"app":"desktop"/);
  assert.match(report().body, /"environment":"production"/);
  assert.doesNotMatch(report().body, /"user":/);
  await context.close();
});
