import { describe, expect, it } from "vitest";
import { profileColor, profileColorKey } from "./colors";
import { profileIconName } from "./icons";
import { defaultProfiles, profileFromPlan, readStoredProfiles } from "./profileRecords";
import { ALLOW_PRESETS } from "./websitePresets";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe("default profiles", () => {
  it("are Tiefer Fokus and Recherche with 17 and 27 programs, 29 sorted websites and fresh ids", () => {
    const [deep, research] = defaultProfiles();
    expect(deep).toMatchObject({ name: "Tiefer Fokus", color: "blue", iconName: "Shield", ipadVaults: ["lernen"] });
    expect(research).toMatchObject({ name: "Recherche", color: "purple", iconName: "Laptop" });
    expect(research.ipadVaults).toEqual(["lernen", "ki"]);
    expect(deep.appExceptions).toHaveLength(17);
    expect(deep.appExceptions.slice(0, 3)).toEqual(["winword.exe", "excel.exe", "powerpnt.exe"]);
    expect(research.appExceptions).toHaveLength(27);
    expect(research.appExceptions.slice(0, 4)).toEqual(["chrome.exe", "msedge.exe", "firefox.exe", "brave.exe"]);
    expect(deep.webAllowed).toEqual([]);
    expect(research.webAllowed).toHaveLength(29);
    expect(research.webAllowed).toEqual([...research.webAllowed].sort());
    expect(research.webAllowed).toEqual(expect.arrayContaining([...ALLOW_PRESETS.find((p) => p.id === "ai")!.domains]));
    for (const p of [deep, research]) {
      expect(p).toMatchObject({ appMode: "allowlist", webMode: "allowlist", webBlocked: [] });
      expect(p.id).toMatch(UUID);
    }
    expect(defaultProfiles()[0].id).not.toBe(deep.id);
  });
});

describe("profiles from the plan and from the store", () => {
  it("fills the plan's missing members with the defaults", () => {
    expect(
      profileFromPlan({
        id: "p1",
        name: "Mathe",
        app_mode: "blocklist",
        app_exceptions: ["Steam.exe", "steam.exe", "C:\\Games\\Roblox.exe"],
        web_mode: "allowlist",
        web_allowed: ["geogebra.org"],
        web_blocked: undefined as unknown as string[],
      }),
    ).toEqual({
      id: "p1",
      name: "Mathe",
      description: "",
      color: "indigo",
      iconName: "Shield",
      appMode: "blocklist",
      appExceptions: ["steam.exe", "roblox.exe"],
      webMode: "allowlist",
      webAllowed: ["geogebra.org"],
      webBlocked: [],
      ipadVaults: [],
    });
  });

  it("shows stored entries with a text id, filled in, and keeps members it does not know", () => {
    const shown = readStoredProfiles([null, "x", { name: "ohne id" }, { id: "a", name: "A", future: 1 }]);
    expect(shown).toEqual([
      {
        id: "a",
        name: "A",
        description: "",
        color: "blue",
        iconName: "Shield",
        appMode: "allowlist",
        appExceptions: [],
        webMode: "blocklist",
        webAllowed: [],
        webBlocked: [],
        future: 1,
      },
    ]);
  });
});

describe("colours and icons", () => {
  it.each([
    ["blue", "blue"],
    ["indigo", "blue"],
    ["cyan", "teal"],
    ["emerald", "green"],
    ["violet", "purple"],
    ["amber", "orange"],
    ["yellow", "orange"],
    ["rose", "pink"],
    ["red", "pink"],
    ["slate", "teal"],
    ["grey", "teal"],
    ["pink", "pink"],
    ["magenta", "blue"],
    ["toString", "blue"],
    [undefined, "blue"],
  ])("colour %j shows as %s", (value, key) => {
    expect(profileColorKey(value)).toBe(key);
  });

  it("draws a key with its tint, soft colour and name", () => {
    expect(profileColor("emerald")).toEqual({
      key: "green",
      tint: "#34c759",
      soft: "rgba(52,199,89,0.12)",
      name: "Grün",
    });
  });

  it.each([
    ["Zap", "Zap"],
    ["Rocket", "Shield"],
    [undefined, "Shield"],
  ])("icon %j shows as %s", (value, name) => {
    expect(profileIconName(value)).toBe(name);
  });
});
