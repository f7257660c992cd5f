import { beforeEach, describe, expect, it, vi } from "vitest";
import { deviceSetupReporter } from "../../features/protection/deviceSetupReport";
import type { FakeHealthSetup } from "../../native/fakeHealth";
import { fakeNative } from "../../native/fakeBinding";
import { useAppStore } from "../appStore";

const app = () => useAppStore.getState();
const pristine = useAppStore.getState();
const republish = vi.fn(async () => {});
const report = vi.fn(async () => {});

const CHROME = { exe: "chrome.exe", name: "Chrome", profiles: [{ dir: "Default", name: "Person 1" }] };
const CHROME_READY = { ...CHROME, profiles: [{ dir: "Default", name: "Person 1", extension: true }] };

function device(setup: FakeHealthSetup): void {
  fakeNative.health.enable(setup);
}

async function checks(times: number): Promise<string[]> {
  const seen: string[] = [];
  for (let i = 0; i < times; i += 1) seen.push((await app().checkProtectionHealth()).overall);
  return seen;
}

async function heals(times: number): Promise<string[]> {
  const seen: string[] = [];
  for (let i = 0; i < times; i += 1) seen.push((await app().healProtection()).overall);
  return seen;
}

const uiLog = () => fakeNative.callsOf("write_ui_log").map((a) => a.message);

beforeEach(() => {
  sessionStorage.clear();
  useAppStore.setState(pristine, true);
  useAppStore.setState({ republishPresence: republish });
  republish.mockClear();
  report.mockClear();
  vi.spyOn(deviceSetupReporter, "report").mockImplementation(report);
  vi.spyOn(console, "info").mockImplementation(() => {});
});

describe("checks and heals", () => {
  it("a service that does not answer: healing, 'degraded' from the third failed heal, kept until it is back", async () => {
    device({ service: false, serviceStartable: false, browsers: [CHROME_READY] });
    expect(await checks(1)).toEqual(["healing"]);
    expect(await heals(3)).toEqual(["healing", "healing", "degraded"]);
    expect(app()._healFailureCount).toBe(3);
    expect(await checks(2)).toEqual(["degraded", "degraded"]);
    expect(await heals(1)).toEqual(["degraded"]);
    expect(app().protectionHealth.service).toBe(false);

    fakeNative.health.letServiceBack();
    expect(await checks(1)).toEqual(["degraded"]);
    expect(await heals(1)).toEqual(["healthy"]);
    expect(app()._healFailureCount).toBe(0);
    expect(uiLog().filter((line) => line === "[protection] healing...")).toHaveLength(5);
  });

  it("a healthy check between failing heals starts the count again", async () => {
    device({ service: false, serviceStartable: false, browsers: [CHROME_READY] });
    await heals(2);
    fakeNative.health.update({ service: true });
    expect(await checks(1)).toEqual(["healthy"]);
    expect(app()._healFailureCount).toBe(0);
    fakeNative.health.update({ service: false });
    expect(await heals(3)).toEqual(["healing", "healing", "degraded"]);
  });

  it.each([
    ["a missing extension ('attention')", { browsers: [CHROME] }, "attention", 1],
    ["a browser with a gap ('degraded')", { browsers: [{ ...CHROME_READY, serviceStatus: "gap" }] }, "degraded", 1],
    ["everything in place", { browsers: [CHROME_READY] }, "healthy", 0],
    ["no browser at all", { browsers: [] }, "healthy", 0],
  ])("a heal that finds %s gives %s and a count of %i", async (_, setup, overall, count) => {
    device(setup);
    useAppStore.setState({ _healFailureCount: 0 });
    expect(await heals(1)).toEqual([overall]);
    expect(app()._healFailureCount).toBe(count);
  });

  it("shows 'healing' while the heal runs and keeps the rest of the record", async () => {
    device({ browsers: [CHROME_READY] });
    await checks(1);
    fakeNative.setDelay("heal_protection", 1_000);
    const heal = app().healProtection();
    expect(app().protectionHealth).toMatchObject({
      overall: "healing",
      service: true,
      browsers: [{ exe: "chrome.exe" }],
    });
    await vi.advanceTimersByTimeAsync(1_000);
    expect((await heal).overall).toBe("healthy");
  });

  it("a gap right after start reads 'unknown' for 45 s, and again after a pause of more than 30 s", async () => {
    device({ browsers: [{ ...CHROME_READY, serviceStatus: "gap" }] });
    // The poll's checks every 7 s for 42 s, then one at 45 s.
    const poll = async () => {
      const seen = await checks(1);
      for (let i = 0; i < 6; i += 1) {
        await vi.advanceTimersByTimeAsync(7_000);
        seen.push(...(await checks(1)));
      }
      await vi.advanceTimersByTimeAsync(3_000);
      return [...seen, ...(await checks(1))];
    };
    expect(await poll()).toEqual([...Array(7).fill("unknown"), "degraded"]);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(await checks(1)).toEqual(["degraded"]);
    await vi.advanceTimersByTimeAsync(30_001);
    expect(await poll()).toEqual([...Array(7).fill("unknown"), "degraded"]);
  });

  it("a heal never uses the grace after a resume", async () => {
    device({ browsers: [{ ...CHROME_READY, serviceStatus: "gap" }] });
    expect(await checks(1)).toEqual(["unknown"]);
    expect(await heals(1)).toEqual(["degraded"]);
  });

  it("a failed check stores the unreachable record as 'healing', logs it and neither republishes nor reports", async () => {
    fakeNative.setRejection("get_protection_health", "Pipe geschlossen");
    useAppStore.setState({ _healFailureCount: 2 });
    vi.setSystemTime(Date.now() + 1_234);
    const result = await app().checkProtectionHealth();
    expect(result).toEqual({
      service: false,
      bridge: false,
      extension: "unknown",
      browsers: [],
      overall: "healing",
      lastChecked: Date.now(),
    });
    expect(app().protectionHealth).toEqual(result);
    expect(app()._healFailureCount).toBe(2);
    expect(uiLog()).toContain("[protection] checkProtectionHealth failed: Pipe geschlossen");
    expect(republish).not.toHaveBeenCalled();
    expect(report).not.toHaveBeenCalled();
  });

  it("a failed heal is logged and counts as a heal that found nothing", async () => {
    fakeNative.setRejection("heal_protection", "Zeitüberschreitung");
    expect(await heals(1)).toEqual(["healing"]);
    expect(app()._healFailureCount).toBe(1);
    expect(app().protectionHealth.browsers).toEqual([]);
    expect(uiLog()).toEqual(["[protection] healing...", "[protection] heal_protection failed: Zeitüberschreitung"]);
  });

  it("republishes the presence only when the overall state changes, and reports only after a check", async () => {
    device({ browsers: [CHROME_READY] });
    await checks(2);
    expect(republish).toHaveBeenCalledTimes(1);
    await heals(1); // healthy before and after
    expect(republish).toHaveBeenCalledTimes(1);
    fakeNative.health.setBrowser("chrome.exe", { profiles: [{ dir: "Default", name: "Person 1" }] });
    await checks(1);
    expect(app().protectionHealth.overall).toBe("attention");
    expect(republish).toHaveBeenCalledTimes(2);
    expect(report).toHaveBeenCalledTimes(3);
    expect(report).toHaveBeenLastCalledWith(app().protectionHealth.browsers);
  });
});
