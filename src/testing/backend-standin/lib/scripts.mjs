// Scripted replies: a test queues answers for a function or a path (optionally for one student or one
// device token), used once, n times or for good before the computed answer, optionally only after the first
// `skip` matching requests have passed it by; a reply may be delayed, held until the test releases it, or drop
// the connection.
import { matchesPath } from "./recorder.mjs";

export class Scripts {
  #entries = [];
  #held = new Set();
  #nextId = 1;

  /**
   * @param {{match?: object, reply?: object, times?: number | "always", skip?: number}} script
   * @returns {number} the script's id
   */
  add({ match = {}, reply = {}, times = 1, skip = 0 } = {}) {
    checkMatch(match);
    checkReply(reply);
    if (times !== "always" && !(Number.isInteger(times) && times > 0))
      throw new Error('times is a positive whole number or "always"');
    if (!(Number.isInteger(skip) && skip >= 0)) throw new Error("skip is a whole number of 0 or more");
    const id = this.#nextId++;
    this.#entries.push({ id, match, reply, left: times === "always" ? Infinity : times, skip });
    return id;
  }

  /** Removes the script with that id, or every script when ID is absent; gives how many went. */
  remove(id) {
    const before = this.#entries.length;
    this.#entries = id === undefined ? [] : this.#entries.filter((e) => e.id !== Number(id));
    return before - this.#entries.length;
  }

  list() {
    return this.#entries.map(({ id, match, reply, left, skip }) => ({
      id,
      match,
      reply,
      left: left === Infinity ? "always" : left,
      skip,
    }));
  }

  /** The reply for the request REQ ({method, path, function, student, device}), used up by one, or null. */
  take(req) {
    const entry = this.#entries.find((e) => {
      if (!matches(e.match, req)) return false;
      if (e.skip === 0) return true;
      e.skip -= 1;
      return false;
    });
    if (!entry) return null;
    entry.left -= 1;
    if (entry.left <= 0) this.#entries = this.#entries.filter((e) => e !== entry);
    return entry.reply;
  }

  /** Waits until the test releases HOLD (a name). */
  hold(name) {
    return new Promise((resolve) => this.#held.add({ name, resolve }));
  }

  /** Lets held replies go: those held under NAME, or all; gives how many. */
  release(name) {
    let count = 0;
    for (const held of [...this.#held]) {
      if (name !== undefined && held.name !== name) continue;
      this.#held.delete(held);
      held.resolve();
      count += 1;
    }
    return count;
  }

  heldCount() {
    return this.#held.size;
  }
}

const MATCH_KEYS = ["function", "path", "method", "student", "device"];
const REPLY_KEYS = ["status", "headers", "json", "body", "delayMs", "hold", "drop"];

function checkMatch(match) {
  if (typeof match !== "object" || match === null) throw new Error("match is an object");
  for (const key of Object.keys(match)) if (!MATCH_KEYS.includes(key)) throw new Error(`unknown match key ${key}`);
  if (match.function === undefined && match.path === undefined) throw new Error("a script names a function or a path");
}

function checkReply(reply) {
  if (typeof reply !== "object" || reply === null) throw new Error("reply is an object");
  for (const key of Object.keys(reply)) if (!REPLY_KEYS.includes(key)) throw new Error(`unknown reply key ${key}`);
  if (reply.json !== undefined && reply.body !== undefined)
    throw new Error("a reply has a json or a raw body, not both");
  if (reply.status !== undefined && !(Number.isInteger(reply.status) && reply.status >= 100 && reply.status <= 599)) {
    throw new Error("status is an HTTP status code");
  }
}

function matches(match, req) {
  return (
    (match.function === undefined || match.function === req.function) &&
    matchesPath(match.path, req.path) &&
    (match.method === undefined || String(match.method).toUpperCase() === req.method) &&
    (match.student === undefined || match.student === req.student) &&
    (match.device === undefined || match.device === req.device)
  );
}
