import posthog from "posthog-js";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import {
  identifyStudent,
  loadAnalytics,
  isAnalyticsEnabled,
  resetAnalytics,
  setAnalyticsEnabled,
  SUPER_PROPERTIES,
  track,
  trackStart,
} from "./analytics";
import { AnalyticsEvent } from "./events";

vi.mock("posthog-js", () => ({
  default: {
    init: vi.fn(),
    capture: vi.fn(),
    register: vi.fn(),
    identify: vi.fn(),
    reset: vi.fn(),
    opt_in_capturing: vi.fn(),
    opt_out_capturing: vi.fn(),
  },
}));

const ph = vi.mocked(posthog);
const captured = () => ph.capture.mock.calls.map(([name, props]) => [name, props]);

// The client of this file's module is loaded once; the start options are kept for the tests that read them.
let started: Parameters<typeof posthog.init>;
beforeAll(async () => {
  await loadAnalytics();
  started = ph.init.mock.calls[0];
});
beforeEach(() => vi.clearAllMocks());

describe("event table", () => {
  it("has 45 names, each the key's words in lower case joined by _", () => {
    const entries = Object.entries(AnalyticsEvent);
    expect(entries).toHaveLength(45);
    for (const [key, name] of entries) {
      expect(name).toBe(key.replace(/([a-z0-9])([A-Z])/g, "$1_$2").toLowerCase());
    }
    expect(new Set(Object.values(AnalyticsEvent)).size).toBe(45);
  });
});

describe("version tracking", () => {
  it("the first start sends app_opened as first open and no update", () => {
    trackStart();
    expect(captured()).toEqual([["app_opened", { is_first_open: true }]]);
    expect(localStorage.getItem("vantoro-analytics-opened")).toBe("1");
    expect(localStorage.getItem("vantoro-last-version")).toBe("0.2.0");
  });

  it("a start after an update sends app_updated once", () => {
    localStorage.setItem("vantoro-analytics-opened", "1");
    localStorage.setItem("vantoro-last-version", "0.1.4");
    trackStart();
    expect(captured()).toEqual([
      ["app_opened", { is_first_open: false }],
      ["app_updated", { from_version: "0.1.4", to_version: "0.2.0" }],
    ]);
    ph.capture.mockClear();
    trackStart();
    expect(captured()).toEqual([["app_opened", { is_first_open: false }]]);
  });

  it("a damaged opened flag counts as a first start", () => {
    localStorage.setItem("vantoro-analytics-opened", "yes");
    trackStart();
    expect(captured()).toEqual([["app_opened", { is_first_open: true }]]);
  });
});

describe("client and opt-out", () => {
  it("starts with the privacy options, the super properties and the address cleaner", () => {
    const [key, options] = started;
    expect(key).toMatch(/^phc_/);
    expect(options).toMatchObject({
      person_profiles: "identified_only",
      autocapture: false,
      capture_pageview: false,
      capture_pageleave: false,
      disable_session_recording: true,
      advanced_disable_flags: true,
      disable_external_dependency_loading: true,
      opt_out_capturing_by_default: false,
      persistence: "localStorage",
    });
    expect(SUPER_PROPERTIES).toEqual({
      app: "desktop",
      platform: "windows",
      role: "student",
      app_version: "0.2.0",
      environment: "production",
    });

    const beforeSend = options!.before_send as (e: unknown) => unknown;
    const event = { event: "app_opened", properties: { $current_url: "https://a.test/?x=1#f", is_first_open: true } };
    expect(beforeSend(event)).toEqual({
      event: "app_opened",
      properties: { $current_url: "https://a.test/", is_first_open: true },
    });

    // With the opt-out stored no event leaves the page, whatever the library remembers.
    setAnalyticsEnabled(false);
    expect(localStorage.getItem("vantoro-analytics-opt-out")).toBe("1");
    expect(ph.opt_out_capturing).toHaveBeenCalled();
    expect(isAnalyticsEnabled()).toBe(false);
    expect(beforeSend(event)).toBeNull();

    setAnalyticsEnabled(true);
    expect(localStorage.getItem("vantoro-analytics-opt-out")).toBe("0");
    expect(ph.opt_in_capturing).toHaveBeenCalledWith({ captureEventName: false });
    expect(isAnalyticsEnabled()).toBe(true);
  });

  it("identifies the student and registers the super properties again after a reset", () => {
    identifyStudent("u1");
    expect(ph.identify).toHaveBeenCalledWith("u1");
    resetAnalytics();
    expect(ph.reset).toHaveBeenCalled();
    expect(ph.register).toHaveBeenCalledWith(SUPER_PROPERTIES);
  });

  it("track never fails towards the caller", () => {
    ph.capture.mockImplementation(() => {
      throw new Error("blocked");
    });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(() => track(AnalyticsEvent.AccountDeleted)).not.toThrow();
  });
});

describe("before the client arrives", () => {
  it("what happens waits and reaches the client in order once it is started", async () => {
    vi.resetModules();
    const early = await import("./analytics");
    early.trackStart();
    early.identifyStudent("u1");
    early.track(AnalyticsEvent.ClassJoined, { is_first_class: true });
    expect(ph.capture).not.toHaveBeenCalled();

    await early.loadAnalytics();
    expect(ph.init).toHaveBeenCalledTimes(1);
    expect(ph.register).toHaveBeenCalledWith(SUPER_PROPERTIES);
    expect(captured()).toEqual([
      ["app_opened", { is_first_open: true }],
      ["class_joined", { is_first_class: true }],
    ]);
    const order = (mock: { mock: { invocationCallOrder: number[] } }) => mock.mock.invocationCallOrder;
    expect(order(ph.init)[0]).toBeLessThan(order(ph.register)[0]);
    expect(order(ph.register)[0]).toBeLessThan(order(ph.capture)[0]);
    expect(order(ph.capture)[0]).toBeLessThan(order(ph.identify)[0]);
    expect(order(ph.identify)[0]).toBeLessThan(order(ph.capture)[1]);

    // A second load starts nothing again; from now on calls reach the client at once.
    await early.loadAnalytics();
    early.track(AnalyticsEvent.AccountDeleted);
    expect(ph.init).toHaveBeenCalledTimes(1);
    expect(captured()).toHaveLength(3);
  });

  it("an opt-out chosen before it arrives starts it switched off, and events of that time are not kept", async () => {
    vi.resetModules();
    const early = await import("./analytics");
    early.setAnalyticsEnabled(false);
    early.trackStart();
    expect(localStorage.getItem("vantoro-analytics-opened")).toBe("1");
    await early.loadAnalytics();
    expect(ph.init.mock.calls[0][1]).toMatchObject({ opt_out_capturing_by_default: true });
    expect(ph.opt_out_capturing).toHaveBeenCalled();
    expect(ph.capture).not.toHaveBeenCalled();
  });

  it("a client that fails to load drops what waited and never fails the page", async () => {
    vi.resetModules();
    vi.doMock("posthog-js", () => {
      throw new Error("chunk missing");
    });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      const early = await import("./analytics");
      early.trackStart();
      await expect(early.loadAnalytics()).resolves.toBeUndefined();
      expect(() => early.track(AnalyticsEvent.AccountDeleted)).not.toThrow();
      expect(console.warn).toHaveBeenCalledWith("Analytics: the client did not load:", expect.anything());
    } finally {
      vi.doMock("posthog-js", () => ({ default: posthog }));
    }
  });
});

describe("a start with the opt-out set", () => {
  it("keeps capturing off and still updates the version keys", async () => {
    vi.resetModules();
    localStorage.setItem("vantoro-analytics-opt-out", "1");
    localStorage.setItem("vantoro-last-version", "0.1.0");
    const fresh = await import("./analytics");
    await fresh.loadAnalytics();
    expect(ph.init.mock.calls[0][1]).toMatchObject({ opt_out_capturing_by_default: true });
    expect(ph.opt_out_capturing).toHaveBeenCalled();
    fresh.trackStart();
    expect(localStorage.getItem("vantoro-analytics-opened")).toBe("1");
    expect(localStorage.getItem("vantoro-last-version")).toBe("0.2.0");
    const beforeSend = ph.init.mock.calls[0][1]!.before_send as (e: unknown) => unknown;
    expect(beforeSend({ event: "app_opened", properties: {} })).toBeNull();
  });
});

describe("a build without analytics settings", () => {
  afterEach(() => vi.unstubAllEnvs());

  it.each([
    ["no key", { VITE_ANALYTICS_KEY: "" }],
    ["no ingest host", { VITE_ANALYTICS_HOST: "" }],
  ])("with %s starts no client and sends nothing, but keeps the opt-out and the version keys", async (_, env) => {
    for (const [name, value] of Object.entries(env)) vi.stubEnv(name, value);
    vi.resetModules();
    localStorage.setItem("vantoro-last-version", "0.1.0");
    const off = await import("./analytics");
    await off.loadAnalytics();
    off.trackStart();
    off.identifyStudent("u1");
    off.track(AnalyticsEvent.AccountDeleted);
    off.resetAnalytics();
    off.setAnalyticsEnabled(false);
    for (const call of Object.values(ph)) expect(call).not.toHaveBeenCalled();
    expect(localStorage.getItem("vantoro-analytics-opened")).toBe("1");
    expect(localStorage.getItem("vantoro-last-version")).toBe("0.2.0");
    expect(off.isAnalyticsEnabled()).toBe(false);
  });
});
