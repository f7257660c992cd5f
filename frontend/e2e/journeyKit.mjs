// What the journeys share: pages with every model of the fake native layer switched on and the page's clock
// installed, a numbered screenshot of every screen, and the guards every journey keeps (no page error, no
// unexpected console error, no request leaving 127.0.0.1, no token or sign-in code in the UI log or on the
// console). On a failure the journey leaves a trace, a screenshot and the page's state beside its screenshots.
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { SESSION_KEY, shots, useE2e } from "./harness.mjs";

export const journeyShots = join(shots, "journeys");

/** Every model of the fake native layer, switched on with its empty setup. */
export const ALL_MODELS = Object.freeze({ profileStore: {}, health: {}, session: {}, plan: {}, lesson: {} });

/** Mon 2 March 2026, 08:00 in Zurich: a school day's morning. */
export const MONDAY_MORNING = new Date("2026-03-02T08:00:00+01:00").getTime();

/**
 * Sets up a journey file (as `useE2e` does) and gives `journey(name, body)`, which runs BODY(j) as one test
 * with a `Journey` of that name.
 */
export function useJourneys() {
  const e2e = useE2e();
  const journey = (name, body, options = {}) =>
    test(name, options, async () => {
      const j = new Journey(e2e, slug(name));
      try {
        await body(j);
        await j.finish();
      } catch (error) {
        await j.keepFailure(error);
        throw error;
      } finally {
        await j.close();
      }
    });
  return { e2e, journey };
}

const slug = (name) =>
  name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-|-$/g, "")
    .slice(0, 60);

// Reports every UI log line to the test as the page writes it, so that the lines of a page before a reload count too.
function reportUiLog() {
  let fake;
  Object.defineProperty(window, "__vantoroFake", {
    configurable: true,
    get: () => fake,
    set: (value) => {
      fake = value;
      const invoke = value.transport.invoke;
      value.transport.invoke = (command, args) => {
        if (command === "write_ui_log") window.__journeyUiLog?.(String(args?.message ?? ""));
        return invoke(command, args);
      };
    },
  });
}

class Journey {
  /** The stand-in and the run, as `useE2e` gives them. */
  e2e;
  /** Every page error, unexpected console error, outside request and leaked secret so far. */
  faults = [];
  /** Every console line of every page, as "type: text". */
  consoleLines = [];
  /** Every UI log line of every page, reloads included. */
  uiLog = [];
  #name;
  #folder;
  #shot = 0;
  #contexts = [];
  #pages = [];
  #expectedErrors = [];
  #secrets = new Set();

  constructor(e2e, name) {
    this.e2e = e2e;
    this.#name = name;
    this.#folder = join(journeyShots, name);
    rmSync(this.#folder, { recursive: true, force: true });
    mkdirSync(this.#folder, { recursive: true });
  }

  /**
   * Opens the app as `e2e.openApp` does, with every model of the fake switched on (FAKE's entries replace a
   * model's setup or add results), the clock installed at CLOCK (a time stamp; MONDAY_MORNING unless given)
   * and the guards on. Gives {context, page}.
   */
  async open({ fake = {}, clock = MONDAY_MORNING, ...options } = {}) {
    const opened = await this.e2e.openApp({ ...options, fake: { ...ALL_MODELS, ...fake }, clock, guard: this });
    this.#contexts.push(opened.context);
    this.#pages.push(opened.page);
    return opened;
  }

  /** As `open`, with STUDENT's stored session (see `e2e.openSignedIn`). */
  async openSignedIn(student, { fake = {}, clock = MONDAY_MORNING, ...options } = {}) {
    this.secret(student.session?.access_token, student.session?.refresh_token);
    const opened = await this.e2e.openSignedIn(student, {
      ...options,
      fake: { ...ALL_MODELS, ...fake },
      clock,
      guard: this,
    });
    this.#contexts.push(opened.context);
    this.#pages.push(opened.page);
    return opened;
  }

  /** Called by `openApp` for a journey's context before its page opens. */
  async watch(context) {
    await context.tracing.start({ screenshots: true, snapshots: true });
    await context.exposeFunction("__journeyUiLog", (line) => this.uiLog.push(line));
    await context.addInitScript(reportUiLog);
    context.on("page", (page) => this.#watchPage(page));
  }

  #watchPage(page) {
    page.on("pageerror", (error) => this.faults.push(`page error: ${error.message}`));
    page.on("console", (message) => {
      const line = `${message.type()}: ${message.text()}`;
      this.consoleLines.push(line);
      if (message.type() === "error" && !this.#expectedErrors.some((pattern) => pattern.test(message.text()))) {
        this.faults.push(`console ${line}`);
      }
    });
    page.on("request", (request) => this.#checkAddress(request.url()));
    page.on("websocket", (socket) => this.#checkAddress(socket.url()));
  }

  #checkAddress(address) {
    const url = new URL(address);
    if (["data:", "blob:", "about:"].includes(url.protocol)) return;
    if (url.hostname !== "127.0.0.1") this.faults.push(`request leaving 127.0.0.1: ${address}`);
  }

  /** Console errors matching PATTERN are part of the journey (a refused request the page reports, say). */
  expectConsoleError(pattern) {
    this.#expectedErrors.push(pattern);
  }

  /** Values that must never show in the UI log or on the console (tokens and codes are added by the kit). */
  secret(...values) {
    for (const value of values) if (typeof value === "string" && value.length >= 6) this.#secrets.add(value);
  }

  /** The code the stand-in last mailed to EMAIL, kept as a secret. */
  async mailedCode(email) {
    const code = await this.e2e.lastMailedCode(email);
    this.secret(code);
    return code;
  }

  /** Takes the tokens of the session PAGE's backend client holds now as secrets. */
  async collectSecrets(page) {
    const stored = await page.evaluate((key) => localStorage.getItem(key), SESSION_KEY).catch(() => null);
    if (!stored) return;
    const session = JSON.parse(stored);
    this.secret(session.access_token, session.refresh_token, session.provider_token, session.provider_refresh_token);
  }

  /**
   * Saves a screenshot of PAGE as "NN-name.png" in the journey's folder (numbered in order) and checks the guards
   * so far. Gives the file's path.
   */
  async shot(page, name) {
    this.#shot += 1;
    const path = join(this.#folder, `${String(this.#shot).padStart(2, "0")}-${name}.png`);
    await page.screenshot({ path });
    await this.collectSecrets(page);
    this.check();
    return path;
  }

  /** Reloads PAGE, keeping its tokens as secrets first. */
  async reload(page) {
    await this.collectSecrets(page);
    await page.reload();
  }

  /** Fails at once on any fault the guards found. */
  check() {
    const leaked = [
      ...this.consoleLines.map((line) => ["console", line]),
      ...this.uiLog.map((line) => ["UI log", line]),
    ]
      .flatMap(([where, line]) => [...this.#secrets].filter((s) => line.includes(s)).map(() => `${where}: ${line}`))
      .map((line) => `secret in the ${line}`);
    const faults = [...this.faults, ...leaked];
    if (faults.length > 0) throw new Error(`journey guards:\n${faults.join("\n")}`);
  }

  async finish() {
    for (const page of this.#pages) if (!page.isClosed()) await this.collectSecrets(page);
    this.check();
  }

  /** Leaves a trace, a screenshot and the state of every open page beside the journey's screenshots. */
  async keepFailure(error) {
    const state = { error: String(error?.stack ?? error), faults: this.faults, pages: [] };
    for (const [index, page] of this.#pages.entries()) {
      if (page.isClosed()) continue;
      await page.screenshot({ path: join(this.#folder, `failure-${index}.png`) }).catch(() => {});
      state.pages.push(
        await page
          .evaluate(() => ({
            url: location.href,
            text: document.body?.innerText ?? "",
            localStorage: Object.fromEntries(Object.entries(localStorage)),
            sessionStorage: Object.fromEntries(Object.entries(sessionStorage)),
            calls: window.__vantoroFake?.calls ?? [],
          }))
          .catch((e) => ({ unreadable: String(e) })),
      );
    }
    state.console = this.consoleLines;
    state.uiLog = this.uiLog;
    writeFileSync(join(this.#folder, "failure-state.json"), JSON.stringify(state, null, 2));
    for (const [index, context] of this.#contexts.entries()) {
      await context.tracing.stop({ path: join(this.#folder, `failure-trace-${index}.zip`) }).catch(() => {});
    }
  }

  async close() {
    for (const context of this.#contexts) await context.close().catch(() => {});
  }
}
