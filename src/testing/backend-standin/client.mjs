// Starts the backend stand-in as a child process and speaks its control API; used by the stand-in's own
// tests and by the front end's end-to-end tests.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

// Joined as a path: a page-like test environment resolves relative URLs against its page address.
export const MAIN = join(dirname(fileURLToPath(import.meta.url)), "main.mjs");

/**
 * Starts the program; resolves once it printed its ready line. It ends when `stop()` closes its input, or by
 * itself when this process dies.
 * @param {{args?: string[], onLine?: (line: string) => void}} [options] onLine gets every later line (--log-requests)
 */
export function startBackendStandIn({ args = [], onLine } = {}) {
  const child = spawn(process.execPath, [MAIN, ...args], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    let ready = false;
    lines.on("line", (line) => {
      if (ready) return onLine?.(line);
      ready = true;
      const { url, controlUrl, publishableKey } = JSON.parse(line);
      resolve({
        url,
        controlUrl,
        publishableKey,
        child,
        control: new Control(controlUrl),
        stop: () => {
          child.stdin.end();
          return exited;
        },
      });
    });
    exited.then(({ code, signal }) => {
      if (!ready) reject(new Error(`the backend stand-in ended before it was ready (code ${code}, signal ${signal})`));
    });
  });
}

/** The control API of one stand-in. Every call rejects with the stand-in's error text on a refusal. */
export class Control {
  constructor(controlUrl) {
    this.base = controlUrl;
  }

  async call(method, path, body, query = {}) {
    const url = new URL(`${this.base}${path}`);
    for (const [name, value] of Object.entries(query))
      if (value !== undefined) url.searchParams.set(name, String(value));
    const response = await fetch(url, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${reply.error ?? response.status}`);
    return reply;
  }

  get = (path, query) => this.call("GET", path, undefined, query);
  post = (path, body = {}) => this.call("POST", path, body);

  /** Adds students and rows; gives {ids, students: [{key, id, email, session}]}. */
  seed = (world) => this.post("/seed", world);
  /** The last code mailed to the address. */
  lastCode = async (email) => (await this.get("/mail", { email })).code;
  /** Signs in at the provider for the authorisation address; gives the redirect address. */
  oauth = async (request) => (await this.post("/oauth", request)).location;
  teacher = (action, body) => this.post(`/teacher/${action}`, body);
  session = (studentId, accessTokenSeconds) =>
    this.post("/auth/session", { student_id: studentId, access_token_seconds: accessTokenSeconds });
  revoke = (studentId) => this.post("/auth/revoke", { student_id: studentId });
  setClockOffset = (offsetMs) => this.post("/clock", { offset_ms: offsetMs });
  script = async (script) => (await this.post("/script", script)).id;
  unscript = (id) => this.post("/unscript", id === undefined ? {} : { id });
  release = (hold) => this.post("/release", hold === undefined ? {} : { hold });
  /** Recorded requests, narrowed by {since, path, function, method}. */
  requests = async (filter = {}) => (await this.get("/requests", filter)).requests;
  realtime = (since) => this.get("/realtime", { since });
  presence = (topic) => this.get("/presence", { topic });
  rows = (table) => this.get("/rows", { table });
  devices = () => this.get("/devices");
  dropRealtime = () => this.post("/drop-realtime");
}
