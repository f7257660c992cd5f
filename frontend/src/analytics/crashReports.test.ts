import * as Sentry from "@sentry/browser";
import { afterEach, describe, expect, it, vi } from "vitest";
import { initCrashReports, scrubReport } from "./crashReports";

vi.mock("@sentry/browser", () => ({ init: vi.fn() }));

afterEach(() => {
  vi.unstubAllEnvs();
  vi.mocked(Sentry.init).mockClear();
});

describe("crash reports", () => {
  it("start without personal data, tracing or release, tagged app desktop", () => {
    initCrashReports();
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

  it("without an address no client starts", async () => {
    vi.stubEnv("VITE_CRASH_DSN", "");
    vi.resetModules();
    const off = await import("./crashReports");
    off.initCrashReports();
    expect(Sentry.init).not.toHaveBeenCalled();
  });

  it("every report leaves without its user part", () => {
    const report = { message: "boom", user: { id: "u1", ip_address: "1.2.3.4" }, tags: { app: "desktop" } };
    expect(scrubReport(report)).toEqual({ message: "boom", tags: { app: "desktop" } });
  });
});
