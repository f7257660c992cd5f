// The record of every request and of every realtime frame the stand-in received, and of every change notice it
// delivered, in order.

export class Recorder {
  requests = [];
  frames = [];
  deliveries = [];
  #onRequest;

  /** @param {(entry: object) => void} [onRequest] called with each finished request (for --log-requests) */
  constructor(onRequest) {
    this.#onRequest = onRequest;
  }

  /** Adds a request; the entry gets its index and, once answered, its status. */
  addRequest(entry) {
    const recorded = { index: this.requests.length, ...entry, status: null };
    this.requests.push(recorded);
    return recorded;
  }

  finishRequest(entry, status) {
    entry.status = status;
    this.#onRequest?.(entry);
  }

  addFrame(frame) {
    this.frames.push({ index: this.frames.length, ...frame });
  }

  addDelivery(delivery) {
    this.deliveries.push({ index: this.deliveries.length, ...delivery });
  }

  /** Requests from index SINCE on, narrowed by path (exact, or a prefix ending in "*"), function and method. */
  requestsSince({ since = 0, path, fn, method } = {}) {
    return this.requests
      .slice(Number(since) || 0)
      .filter(
        (r) =>
          matchesPath(path, r.path) &&
          (fn === undefined || r.function === fn) &&
          (method === undefined || r.method === method),
      );
  }

  framesSince(since = 0) {
    return this.frames.slice(Number(since) || 0);
  }
}

export function matchesPath(pattern, path) {
  if (pattern === undefined || pattern === null) return true;
  return pattern.endsWith("*") ? path.startsWith(pattern.slice(0, -1)) : path === pattern;
}
