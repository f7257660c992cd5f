// A test build whose backend host is not one of the allowed ones stops before drawing anything.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { buildTestApp } from "./build.mjs";
import { launchBrowser, newContext } from "./browser.mjs";
import { serveStatic } from "./standIns.mjs";

let foreignDir;
let foreign;
let browser;

before(async () => {
  foreignDir = mkdtempSync(join(tmpdir(), "vantoro-e2e-foreign-"));
  // The build stops before its first request, so the address behind the foreign host needs no server.
  buildTestApp(foreignDir, "http://127.0.0.1:9", "127.0.0.2");
  foreign = await serveStatic(foreignDir);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await foreign?.close();
  if (foreignDir) rmSync(foreignDir, { recursive: true, force: true });
});

test("a build pointed at a foreign backend stops before drawing anything", async () => {
  const context = await newContext(browser);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(foreign.origin);
  await page.waitForFunction(() => document.readyState === "complete");
  await page.waitForTimeout(200);
  assert.deepEqual(errors, ["Sicherheitsabbruch: Production-Build zeigt auf unerlaubten Supabase-Host 127.0.0.2."]);
  assert.equal(await page.locator("#root").innerHTML(), "");
  await context.close();
});
