import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ConnectivityMonitor, RequestTimeoutError } from "./connectivity";

type Outcome = "ok" | "status500" | "fail" | "hang";

/** A fetch whose answers the test scripts one by one; records every request. */
function scriptedFetch() {
  const outcomes: Outcome[] = [];
  const requests: { url: string; init?: RequestInit }[] = [];
  const fetch = vi.fn((input: RequestInfo | URL, init?: RequestInit) => {
    requests.push({ url: String(input), init });
    const outcome = outcomes.shift() ?? "fail";
    if (outcome === "hang") {
      if (init?.signal?.aborted) return Promise.reject(new DOMException("aborted", "AbortError"));
      return new Promise<Response>((_resolve, reject) => {
        init?.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
      });
    }
    if (outcome === "fail") return Promise.reject(new TypeError("Failed to fetch"));
    return Promise.resolve(new Response("{}", { status: outcome === "ok" ? 200 : 500 }));
  });
  return { fetch, outcomes, requests };
}

let visibility: DocumentVisibilityState = "visible";
let networkUp = true;

beforeEach(() => {
  visibility = "visible";
  networkUp = true;
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  vi.spyOn(navigator, "onLine", "get").mockImplementation(() => networkUp);
});

afterEach(() => vi.restoreAllMocks());

function monitor(initialOnline = true) {
  const s = scriptedFetch();
  const m = new ConnectivityMonitor({
    healthUrl: "https://backend.test/auth/v1/health",
    apiKey: "sb_publishable_key",
    initialOnline,
    fetch: s.fetch as unknown as typeof fetch,
    requestTimeoutMs: 15_000,
  });
  return { m, ...s };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

describe("ConnectivityMonitor", () => {
  it("probes the health address with the key, uncached and without credentials, when it starts", async () => {
    const { m, outcomes, requests } = monitor();
    outcomes.push("ok");
    m.subscribe(() => {});
    await settle();
    expect(requests).toHaveLength(1);
    expect(requests[0].url).toBe("https://backend.test/auth/v1/health");
    expect(requests[0].init).toMatchObject({
      method: "GET",
      headers: { apikey: "sb_publishable_key" },
      cache: "no-store",
      credentials: "omit",
    });
    expect(m.isOnline()).toBe(true);
  });

  it("retries after 5, 15, 30, 60 and 60 s while offline; one success starts again at 5 s", async () => {
    const { m, outcomes, requests } = monitor();
    const changes: boolean[] = [];
    m.subscribe((online) => changes.push(online));
    await settle(); // the start probe fails
    expect(m.isOnline()).toBe(false);
    const probeTimes: number[] = [];
    const start = Date.now();
    for (const wait of [5_000, 15_000, 30_000, 60_000, 60_000]) {
      await vi.advanceTimersByTimeAsync(wait - 1);
      const before = requests.length;
      await vi.advanceTimersByTimeAsync(1);
      expect(requests.length, `probe after ${wait} ms`).toBe(before + 1);
      probeTimes.push(Date.now() - start);
    }
    expect(probeTimes).toEqual([5_000, 20_000, 50_000, 110_000, 170_000]);

    outcomes.push("ok");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(m.isOnline()).toBe(true);
    expect(changes).toEqual([false, true]);

    // The next offline period starts with the shortest delay again.
    await m.fetch("https://backend.test/rest/v1/x").catch(() => {});
    expect(m.isOnline()).toBe(false);
    const before = requests.length;
    await vi.advanceTimersByTimeAsync(5_000);
    expect(requests.length).toBe(before + 1);
  });

  it("a hidden window stops probing until it is visible or focused again", async () => {
    const { m, requests, outcomes } = monitor();
    m.subscribe(() => {});
    await settle();
    visibility = "hidden";
    await vi.advanceTimersByTimeAsync(60_000);
    expect(requests).toHaveLength(1); // the retry fired and found the window hidden
    visibility = "visible";
    outcomes.push("ok");
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(requests).toHaveLength(2);
    expect(m.isOnline()).toBe(true);
  });

  it("counts an error status as reachable", async () => {
    const { m, outcomes } = monitor(false);
    outcomes.push("status500");
    m.subscribe(() => {});
    await settle();
    expect(m.isOnline()).toBe(true);
  });

  it("a probe that runs into the 3 s limit is a failure", async () => {
    const { m, outcomes } = monitor(true);
    outcomes.push("hang");
    m.subscribe(() => {});
    await vi.advanceTimersByTimeAsync(2_999);
    expect(m.isOnline()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(m.isOnline()).toBe(false);
  });

  it("a success during a running probe voids that probe's failure", async () => {
    const { m, outcomes } = monitor(true);
    outcomes.push("hang");
    m.subscribe(() => {});
    await settle();
    outcomes.push("ok");
    await m.fetch("https://backend.test/rest/v1/x");
    await vi.advanceTimersByTimeAsync(3_000); // the old probe times out
    expect(m.isOnline()).toBe(true);
  });

  it("monitored requests: any response marks online, an abort changes nothing", async () => {
    const { m, outcomes } = monitor(false);
    outcomes.push("status500");
    const response = await m.fetch("https://backend.test/rest/v1/x");
    expect(response.status).toBe(500);
    expect(m.isOnline()).toBe(true);

    const abort = new DOMException("The user aborted a request.", "AbortError");
    const aborting = new ConnectivityMonitor({
      healthUrl: "h",
      apiKey: "k",
      initialOnline: true,
      fetch: (() => Promise.reject(abort)) as unknown as typeof fetch,
      requestTimeoutMs: 15_000,
    });
    await expect(aborting.fetch("x")).rejects.toBe(abort);
    expect(aborting.isOnline()).toBe(true);

    outcomes.push("fail");
    await expect(m.fetch("https://backend.test/rest/v1/y")).rejects.toThrow("Failed to fetch");
    expect(m.isOnline()).toBe(false);
  });

  it("a request without an answer fails at the time limit as unreachable, and the probes follow", async () => {
    const { m, outcomes, requests } = monitor(true);
    const changes: boolean[] = [];
    outcomes.push("ok");
    m.subscribe((o) => changes.push(o));
    await settle();
    outcomes.push("hang");
    const request = m.fetch("https://backend.test/rest/v1/x");
    const failed = expect(request).rejects.toBeInstanceOf(RequestTimeoutError);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(changes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await failed;
    await expect(request).rejects.toThrow(/within 15000 ms/);
    expect(requests[1].init?.signal?.aborted).toBe(true);
    expect(changes).toEqual([false]);
    // The first retry probes after 5 s; its answer ends the offline period.
    outcomes.push("ok");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(requests).toHaveLength(3);
    expect(requests[2].url).toBe("https://backend.test/auth/v1/health");
    expect(changes).toEqual([false, true]);
  });

  it("the caller's abort passes through the time limit and changes nothing; an answer in time stays good", async () => {
    const { m, outcomes, requests } = monitor(true);
    outcomes.push("hang");
    const caller = new AbortController();
    const request = m.fetch("https://backend.test/rest/v1/x", { signal: caller.signal });
    const aborted = expect(request).rejects.toMatchObject({ name: "AbortError" });
    caller.abort();
    await aborted;
    expect(requests[0].init?.signal?.aborted).toBe(true);
    expect(m.isOnline()).toBe(true);

    const already = new AbortController();
    already.abort();
    outcomes.push("hang");
    await expect(m.fetch("https://backend.test/rest/v1/y", { signal: already.signal })).rejects.toMatchObject({
      name: "AbortError",
    });

    outcomes.push("ok");
    const response = await m.fetch("https://backend.test/rest/v1/z");
    await vi.advanceTimersByTimeAsync(20_000);
    expect(response.status).toBe(200);
    expect(m.isOnline()).toBe(true);
  });

  it("a network signal without network marks offline at once and probes", async () => {
    const { m, requests } = monitor(true);
    const changes: boolean[] = [];
    m.subscribe((o) => changes.push(o));
    await settle();
    networkUp = false;
    window.dispatchEvent(new Event("offline"));
    expect(changes).toEqual([false]);
    await settle();
    expect(requests).toHaveLength(2);
  });

  it("calls listeners only on a change, and stops when the last one leaves", async () => {
    const { m, outcomes, requests } = monitor(true);
    const calls: boolean[] = [];
    outcomes.push("ok");
    const leave = m.subscribe((o) => calls.push(o));
    await settle();
    expect(calls).toEqual([]);
    leave();
    await m.fetch("x").catch(() => {});
    expect(m.isOnline()).toBe(false);
    await vi.advanceTimersByTimeAsync(120_000);
    window.dispatchEvent(new Event("focus"));
    expect(requests).toHaveLength(2); // the start probe and the failed request; no retries, no focus probe
  });
});
