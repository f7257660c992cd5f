import * as Sentry from "@sentry/browser";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("@sentry/browser", () => ({ init: vi.fn(), captureException: vi.fn() }));

afterEach(() => {
  vi.unstubAllEnvs();
  vi.mocked(Sentry.init).mockClear();
  vi.mocked(Sentry.captureException).mockClear();
});

/** A fresh module: the client of a page is loaded once. */
const fresh = async () => {
  vi.resetModules();
  return import("./crashReports");
};

describe("crash reports", () => {
  it("start without personal data, tracing or release, tagged app desktop", async () => {
    const { initCrashReports, loadCrashReports } = await fresh();
    initCrashReports();
    expect(Sentry.init).not.toHaveBeenCalled();
    await loadCrashReports();
    const options = vi.mocked(Sentry.init).mock.calls[0][0]!;
    expect(options).toMatchObject({
      environment: "production",
      sendDefaultPii: false,
      tracesSampleRate: 0,
      initialScope: { tags: { app: "desktop" } },
    });
    expect(options.release).toBeUndefined();
    expect(options.dsn).toMatch(/^http/);
  });

  it("what fails before the client arrives is reported once it is there, and only by its own handlers after", async () => {
    const { initCrashReports, loadCrashReports } = await fresh();
    initCrashReports();
    const early = new Error("boom before the client");
    window.dispatchEvent(new ErrorEvent("error", { error: early, message: early.message }));
    const rejected = new Event("unhandledrejection") as PromiseRejectionEvent;
    Object.defineProperty(rejected, "reason", { value: "no answer" });
    window.dispatchEvent(rejected);
    expect(Sentry.captureException).not.toHaveBeenCalled();

    const unlisten = vi.spyOn(window, "removeEventListener");
    await loadCrashReports();
    expect(vi.mocked(Sentry.captureException).mock.calls).toEqual([[early], ["no answer"]]);
    expect(unlisten.mock.calls.map(([type]) => type)).toEqual(["error", "unhandledrejection"]);
  });

  it("without an address no client starts and nothing is held", async () => {
    vi.stubEnv("VITE_CRASH_DSN", "");
    const { initCrashReports, loadCrashReports } = await fresh();
    const listen = vi.spyOn(window, "addEventListener");
    initCrashReports();
    await loadCrashReports();
    expect(listen).not.toHaveBeenCalled();
    expect(Sentry.init).not.toHaveBeenCalled();
  });

  it("every report leaves without its user part", async () => {
    const { scrubReport } = await fresh();
    const report = { message: "boom", user: { id: "u1", ip_address: "1.2.3.4" }, tags: { app: "desktop" } };
    expect(scrubReport(report)).toEqual({ message: "boom", tags: { app: "desktop" } });
  });
});
