import { describe, expect, it } from "vitest";
import type { BrowserStatus, ProtectionHealth } from "../../domain/service";
import { CHIP_LOOKS } from "../../test/protection";
import { chipLook } from "./chipLook";
import { freshnessText } from "./freshness";
import { deriveOverallState } from "./overallState";
import { popoverRows } from "./popoverRows";
import { presenceProtection } from "./presenceCopy";
import { allBrowsersReady, browserReadiness, joinNamesGerman, needsSetupRelease } from "./readiness";

const NOW = Date.parse("2026-12-14T09:30:00Z");

function browser(status: string, extra: Partial<BrowserStatus> = {}): BrowserStatus {
  return {
    exe: "chrome.exe",
    name: "Chrome",
    status,
    missingProfiles: [],
    profileCount: 1,
    gated: false,
    releasedUntil: null,
    ...extra,
  };
}

const record = (statuses: string[], service = true, bridge = true): ProtectionHealth => ({
  service,
  bridge,
  extension: "active",
  browsers: statuses.map((s) => browser(s)),
});

describe("deriveOverallState", () => {
  it.each([
    ["service missing", record([], false), "healthy", false, "healing"],
    ["bridge missing after 'degraded'", record([], true, false), "degraded", false, "degraded"],
    ["service missing after 'degraded', resumed", record(["gap"], false), "degraded", true, "degraded"],
    ["a gap", record(["protected", "gap"]), "healthy", false, "degraded"],
    ["a gap just after a resume", record(["gap", "not_setup"]), "degraded", true, "unknown"],
    ["a missing extension", record(["protected", "not_setup"]), "degraded", false, "attention"],
    ["blocked, idle and unknown statuses", record(["blocked", "idle", "anders"]), "unknown", false, "healthy"],
    ["no browser", record([]), "healing", false, "healthy"],
  ] as const)("%s", (_, health, previous, resumed, expected) => {
    expect(deriveOverallState(health, previous, resumed)).toBe(expected);
  });
});

describe("freshnessText", () => {
  it.each([
    [null, "wird geprüft…"],
    [-3_000, "gerade eben geprüft"],
    [4_000, "gerade eben geprüft"],
    [4_499, "gerade eben geprüft"],
    [4_500, "vor 5s geprüft"],
    [59_000, "vor 59s geprüft"],
    [59_500, "vor 1 min geprüft"],
    [89_000, "vor 1 min geprüft"],
    [90_000, "vor 2 min geprüft"],
    [3_600_000, "vor 60 min geprüft"],
  ])("checked %s ms ago: %s", (ago, text) => {
    expect(freshnessText(ago === null ? null : NOW - ago, NOW)).toBe(text);
  });
});

describe("readiness", () => {
  it.each([
    ["not_setup", "missing"],
    ["blocked", "ready"],
    ["gap", "ready"],
    ["protected", "ready"],
    ["idle", "ready"],
    ["etwas Neues", "ready"],
  ])("%s is %s", (status, readiness) => {
    expect(browserReadiness(browser(status))).toBe(readiness);
  });

  it("all ready needs at least one browser", () => {
    expect(allBrowsersReady([])).toBe(false);
    expect(allBrowsersReady([browser("protected"), browser("gap")])).toBe(true);
    expect(allBrowsersReady([browser("protected"), browser("not_setup")])).toBe(false);
  });

  it.each([
    ["gated without the extension", browser("not_setup", { gated: true }), true],
    ["released until later", browser("not_setup", { releasedUntil: NOW + 1 }), true],
    ["its release ran out", browser("not_setup", { releasedUntil: NOW }), false],
    ["neither gated nor released", browser("not_setup"), false],
    ["gated but ready", browser("blocked", { gated: true }), false],
  ])("a setup release is needed when %s: %s", (_, b, needed) => {
    expect(needsSetupRelease(b, NOW)).toBe(needed);
  });

  it.each([
    [[], ""],
    [["Chrome"], "Chrome"],
    [["Chrome", "Firefox"], "Chrome und Firefox"],
    [["Chrome", "Edge", "Firefox"], "Chrome, Edge und Firefox"],
  ])("joinNamesGerman(%j) = %s", (names, text) => {
    expect(joinNamesGerman(names)).toBe(text);
  });
});

describe("the popover's rows", () => {
  it("names the service, the bridge and each browser with its state", () => {
    const rows = popoverRows({
      service: true,
      bridge: false,
      extension: "gap",
      browsers: [
        browser("not_setup", { name: "Chrome" }),
        browser("gap", { name: "Edge" }),
        browser("blocked", { name: "Firefox" }),
      ],
    });
    expect(rows).toEqual({
      parts: [
        { label: "Schutzdienst", text: "Aktiv", tone: "good" },
        { label: "Browser-Bridge", text: "Inaktiv", tone: "bad" },
      ],
      browsers: [
        { label: "Chrome", text: "Fehlt", tone: "warning" },
        { label: "Edge", text: "Gestört", tone: "bad" },
        { label: "Firefox", text: "Bereit", tone: "good" },
      ],
      summary: null,
    });
  });

  it.each([
    ["active", "Bereit", "good"],
    ["gap", "Ungeschützt", "bad"],
    ["unknown", "Kein Browser", "warning"],
    ["anders", null, "warning"],
  ])("without a browser, the service's %s reads %s", (extension, text, tone) => {
    const rows = popoverRows({ service: false, bridge: true, extension, browsers: [] });
    expect(rows.browsers).toBeNull();
    expect(rows.summary).toEqual({ label: "Browser-Schutz", text, tone });
  });
});

describe("the chip's look", () => {
  it.each([...CHIP_LOOKS, ["toString", "Prüfe…", true] as const])("%s: %s, pulsing %s", (overall, label, pulse) => {
    expect(chipLook(overall)).toMatchObject({ label, pulse });
  });
});

describe("the presence copy", () => {
  it("keeps the states and each browser's exe, name and status, and nothing of profiles, gate or release", () => {
    const gated = browser("not_setup", {
      exe: "msedge.exe",
      name: "Edge",
      gated: true,
      releasedUntil: 5,
      profileCount: 2,
    });
    const copy = presenceProtection({
      service: true,
      bridge: false,
      extension: "gap",
      browsers: [gated],
      overall: "healing",
      lastChecked: 42,
    });
    expect(copy).toEqual({
      service: true,
      bridge: false,
      extension: "gap",
      overall: "healing",
      browsers: [{ exe: "msedge.exe", name: "Edge", status: "not_setup" }],
    });
  });
});
