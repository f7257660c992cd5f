// The test build in real Chromium against the fake native layer and the backend stand-in.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { callCount, knownAccountStorage, shots, uiLogLines, until, useE2e } from "./harness.mjs";

const e2e = useE2e();

const STUDENT = {
  id: "7c9e6679-7425-40de-944b-e07fc1f90ae7",
  email: "lena.meier@schule.example.ch",
  created_at: "2026-09-01T08:00:00.000Z",
  app_metadata: { provider: "email" },
  user_metadata: { first_name: "Lena", last_name: "Meier" },
};

function knownAccount() {
  return { ...knownAccountStorage(STUDENT), [`vantoro-windows-onboarding-done:${STUDENT.id}`]: "1" };
}

test("without a known account the app starts on the sign-in screen and polls the protection", async () => {
  const { context, page, errors, outside } = await e2e.openApp();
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
  const { context, page, errors, outside } = await e2e.openApp({ storage: knownAccount(), offline: true });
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
  const { context, page, errors } = await e2e.openApp({
    storage: knownAccountStorage(STUDENT),
  });
  // Without a browser on the device the onboarding offers "Weiter" past the extension step.
  for (const step of ["Einrichten", "Weiter", "Los geht's"]) await page.getByRole("button", { name: step }).click();
  await page.getByRole("navigation", { name: "Hauptnavigation" }).waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});

test("the tabs, the account menu and signing out", async () => {
  const { context, page, errors } = await e2e.openApp({ storage: knownAccount() });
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

test("start-up: version tracking with cleaned addresses, no context menu, crash reports without the user", async () => {
  const since = await e2e.nextRequestIndex();
  const path = `/?utm_source=newsletter&token=geheim#abschnitt`;
  const { context, page } = await e2e.openApp({ storage: { "vantoro-last-version": "0.1.0" }, path });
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
  // Other test files share the stand-in: this page's events are those with its address.
  const cleanedUrl = `${e2e.appOrigin}/?utm_source=newsletter`;
  const events = async () =>
    (await e2e.requests({ since, path: "/ingest/e*", method: "POST" }))
      .flatMap((r) => [JSON.parse(r.body)].flat())
      .filter((event) => event.properties?.$current_url === cleanedUrl);
  const report = async () =>
    (await e2e.requests({ since, path: "/api/*" })).find((r) => r.body.includes("e2e crash probe"));
  const byName = Object.fromEntries(
    (await until(async () => (await events()).length >= 2 && (await events()), "the two start events")).map((e) => [
      e.event,
      e.properties,
    ]),
  );
  assert.equal(byName.app_opened?.is_first_open, true);
  assert.equal(byName.app_updated?.from_version, "0.1.0");
  assert.equal(byName.app_updated?.to_version, "0.2.0");
  assert.equal(byName.app_opened.app, "desktop");
  assert.equal(byName.app_opened.app_version, "0.2.0");

  const crash = await until(report, "the crash report");
  assert.match(crash.path, /^\/api\/1\/envelope\/$/);
  assert.match(crash.body, /"app":"desktop"/);
  assert.match(crash.body, /"environment":"production"/);
  assert.doesNotMatch(crash.body, /"user":/);
  await context.close();
});
