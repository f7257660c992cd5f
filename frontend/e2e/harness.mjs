// What the end-to-end test files share: the run (the runner's, or a file's own), Debian's Chromium, pages
// opened signed out or signed in, and the backend stand-in's record, mail and presence.
import { createHash, randomBytes, randomUUID } from "node:crypto";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before } from "node:test";
import { frontendDir } from "./build.mjs";
import { launchBrowser, newContext } from "./browser.mjs";
import { runFromEnvironment, startRun } from "./setup.mjs";

export const shots = join(frontendDir, "test-results", "e2e");

/** The local-storage key under which the backend client keeps its session for a backend on 127.0.0.1. */
export const SESSION_KEY = "sb-127-auth-token";
const KNOWN_ACCOUNT_KEY = "vantoro-known-account:127.0.0.1";

const STUDENT_CHANNELS = ["participants", "sessions", "memberships", "class-schedules"];

/** A Chrome whose one profile has the extension, for the fake's health model. */
export const CHROME_READY = {
  exe: "chrome.exe",
  name: "Chrome",
  profiles: [{ dir: "Default", name: "Person 1", extension: true }],
};

/** The protection record a presence announcement carries with CHROME_READY and the fake's healthy service. */
export const CHROME_READY_PROTECTION = {
  service: true,
  bridge: true,
  extension: "unknown",
  overall: "healthy",
  browsers: [{ exe: "chrome.exe", name: "Chrome", status: "idle" }],
};

export const uniqueEmail = (name) => `${name}.${randomUUID().slice(0, 8)}@schule.example.ch`;

/**
 * Sets up a test file: before its first test the run and the browser, after its last test their end. Tests
 * keep apart by their own seeded students and classes, never by resetting the stand-in.
 */
export function useE2e() {
  const e2e = new E2e();
  before(async () => {
    mkdirSync(shots, { recursive: true });
    e2e.run = runFromEnvironment() ?? (await startRun());
    e2e.browser = await launchBrowser();
  });
  after(async () => {
    await e2e.browser?.close();
    await e2e.run?.close();
  });
  return e2e;
}

class E2e {
  get control() {
    return this.run.control;
  }

  get appOrigin() {
    return this.run.appOrigin;
  }

  get backendUrl() {
    return this.run.backendUrl;
  }

  /**
   * Opens the app in a fresh context; `storage` and the fake's `fake` setup are in place before the page's
   * script runs. `offline` refuses every request and realtime socket to the backend until the test calls the
   * `reconnect` it gives. `clock` starts the page's clock at that time (it runs on from there) and hands it to
   * the test as `page.clock`. A `guard` (a journey) watches the context from before its page opens.
   */
  async openApp({ storage = {}, fake = {}, origin = this.appOrigin, path = "/", offline = false, clock, guard } = {}) {
    const context = await newContext(this.browser);
    await guard?.watch(context);
    const outside = [];
    context.on("request", (req) => {
      const url = new URL(req.url());
      if (url.hostname !== "127.0.0.1" && url.protocol.startsWith("http")) outside.push(req.url());
    });
    const reconnect = offline ? await this.cutBackend(context) : async () => {};
    await context.addInitScript(
      ({ storage, fake }) => {
        // The blank document a page starts with has no storage of its own.
        if (location.protocol === "about:") return;
        for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
        window.__vantoroFakeSetup = fake;
      },
      { storage, fake },
    );
    const page = await context.newPage();
    if (clock !== undefined) await page.clock.install({ time: clock });
    const errors = [];
    const consoleLines = [];
    page.on("pageerror", (e) => errors.push(e.message));
    page.on("console", (message) => consoleLines.push(message.text()));
    await page.goto(origin + path);
    return { context, page, errors, outside, consoleLines, reconnect };
  }

  /** Refuses every request and realtime socket of CONTEXT to the backend; gives the function that lets them by. */
  async cutBackend(context) {
    const requests = `${this.backendUrl}/**`;
    const host = new URL(this.backendUrl).host;
    let cut = true;
    await context.route(requests, (route) => route.abort("connectionrefused"));
    await context.routeWebSocket(
      (url) => url.host === host,
      (socket) => (cut ? socket.close() : socket.connectToServer()),
    );
    return async () => {
      cut = false;
      await context.unroute(requests);
    };
  }

  /** Seeds one student of its own (names Lena Meier unless given); gives {id, email, session}. */
  async seedStudent(fields = {}) {
    const { students } = await this.control.seed({
      students: [{ email: uniqueEmail("lena"), first_name: "Lena", last_name: "Meier", ...fields }],
    });
    return students[0];
  }

  /**
   * Opens the app with STUDENT's session where the backend client keeps it, so that the page starts signed
   * in without passing the sign-in screen; onboarding counts as done unless `onboarded` is false. A session
   * with `accessTokenSeconds` (negative: already expired) replaces the seeded one.
   */
  async openSignedIn(student, { storage = {}, onboarded = true, accessTokenSeconds, ...options } = {}) {
    const session =
      accessTokenSeconds === undefined ? student.session : await this.control.session(student.id, accessTokenSeconds);
    return this.openApp({
      ...options,
      storage: {
        [SESSION_KEY]: JSON.stringify(session),
        ...(onboarded ? { [`vantoro-windows-onboarding-done:${student.id}`]: "1" } : {}),
        ...storage,
      },
    });
  }

  /**
   * The provider's part of an OAuth sign-in: the account (`student` id or `email`, or a provider `error`) signs
   * in at the authorisation address, and the callback URL reaches the page as the desktop app hands it on
   * (the event "oauth-callback"). Gives the callback URL. `url` is the authorisation address the page opened;
   * without it the attempt is prepared in the page's storage as the backend client prepares it.
   */
  async completeOAuth(page, { url, provider = "google", ...signIn }) {
    const address = url ?? (await this.#prepareOAuth(page, provider));
    const location = new URL(await this.control.oauth({ url: address, ...signIn }));
    const callback = `vantoro://auth-callback${location.search}`;
    await page.evaluate((u) => window.__vantoroFake.emit("oauth-callback", u), callback);
    return callback;
  }

  async #prepareOAuth(page, provider) {
    const verifier = randomBytes(56).toString("hex");
    await page.evaluate(([key, value]) => localStorage.setItem(key, value), [`${SESSION_KEY}-code-verifier`, verifier]);
    const challenge = createHash("sha256").update(verifier).digest("base64url");
    const query = new URLSearchParams({
      provider,
      redirect_to: `${this.backendUrl}/site/auth-callback`,
      code_challenge: challenge,
      code_challenge_method: "s256",
    });
    return `${this.backendUrl}/auth/v1/authorize?${query}`;
  }

  /** The last code the stand-in mailed to the address. */
  lastMailedCode(email) {
    return this.control.lastCode(email);
  }

  /** The requests the stand-in recorded, narrowed by {since, path, function, method}. */
  requests(filter) {
    return this.control.requests(filter);
  }

  /** The index the next recorded request gets. */
  async nextRequestIndex() {
    return (await this.control.get("/requests", { since: Number.MAX_SAFE_INTEGER })).next;
  }

  /** Waits until STUDENT's four change channels are joined at the stand-in; gives their topics. */
  channelsJoined(student) {
    return until(async () => {
      const { sockets } = await this.control.realtime();
      const topics = sockets
        .filter((s) => s.open)
        .flatMap((s) => s.channels.filter((c) => c.user === student.id).map((c) => c.topic));
      const mine = STUDENT_CHANNELS.map((name) => topics.find((t) => t.startsWith(`realtime:student-${name}-`)));
      return mine.every(Boolean) && mine;
    }, "the four change channels");
  }

  /** Who is present on a live session's presence channel: user id -> announcements. */
  presence(sessionId) {
    return this.control.presence(`session-presence:${sessionId}`);
  }
}

export const uiLogLines = (page) =>
  page.evaluate(() => window.__vantoroFake.callsOf("write_ui_log").map((a) => a.message));
export const callsOf = (page, command) => page.evaluate((c) => window.__vantoroFake.callsOf(c), command);
export const callCount = async (page, command) => (await callsOf(page, command)).length;

/** Waits until CHECK gives a truthy value, and gives it; fails after LIMIT ms. */
export async function until(check, what, limit = 15_000) {
  const deadline = Date.now() + limit;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

export const knownAccountStorage = (user) => ({ [KNOWN_ACCOUNT_KEY]: JSON.stringify(user) });

/** The offline account cache after a seeded STUDENT (Lena Meier unless given) signed in with a mailed code. */
export const knownStudentStorage = (student, names = { first_name: "Lena", last_name: "Meier" }) =>
  knownAccountStorage({
    id: student.id,
    email: student.email,
    created_at: "2026-09-01T08:00:00.000Z",
    app_metadata: { provider: "email" },
    user_metadata: names,
  });
