import { afterEach, describe, expect, it, vi } from "vitest";
import {
  APP_CATEGORIES,
  CATALOG_APPS,
  catalogAppForExe,
  catalogGroups,
  categoryExes,
  type CatalogData,
} from "./catalog";
import { checkAppCatalog, reportAppCatalog } from "./catalogCheck";
import { parseDomain } from "./domains";
import { ALLOW_PRESETS, BLOCK_PRESETS } from "./websitePresets";

describe("the app catalog", () => {
  it("holds 11 categories and 55 apps with 65 executables, each executable owned once", () => {
    expect(APP_CATEGORIES.map((c) => c.id)).toEqual([
      "browser",
      "office",
      "notes",
      "learning",
      "ai",
      "communication",
      "creative",
      "media",
      "dev",
      "tools",
      "gaming",
    ]);
    expect(CATALOG_APPS).toHaveLength(55);
    expect(new Set(CATALOG_APPS.map((app) => app.id)).size).toBe(55);
    const exes = CATALOG_APPS.flatMap((app) => app.exes);
    expect(exes).toHaveLength(65);
    expect(new Set(exes).size).toBe(65);
    expect(checkAppCatalog()).toEqual([]);
  });

  it("finds apps by any spelling of an executable", () => {
    expect(catalogAppForExe('"C:\\Office\\WINWORD.EXE"')?.id).toBe("word");
    expect(catalogAppForExe("Battle.net Launcher.exe")?.id).toBe("battlenet");
    expect(catalogAppForExe("tool.exe")).toBeUndefined();
    expect(catalogAppForExe("calculatorapp.exe")?.exes).toEqual(["calc.exe", "calculator.exe", "calculatorapp.exe"]);
  });

  it("groups in category order, by priority and then by name", () => {
    const groups = catalogGroups(CATALOG_APPS.filter((app) => ["zoom", "teams", "discord", "word"].includes(app.id)));
    expect(groups.map((g) => [g.id, g.name, g.apps.map((a) => a.id)])).toEqual([
      ["office", "Office", ["word"]],
      ["communication", "Kommunikation", ["teams", "zoom", "discord"]],
    ]);
    expect(catalogGroups(CATALOG_APPS)).toHaveLength(11);
  });

  it("collects executables of categories in catalog order", () => {
    expect(categoryExes(["tools", "browser"])).toEqual([
      "chrome.exe",
      "msedge.exe",
      "firefox.exe",
      "brave.exe",
      "snippingtool.exe",
      "screensketch.exe",
      "notepad.exe",
    ]);
  });
});

describe("the catalog check", () => {
  afterEach(() => vi.restoreAllMocks());

  const broken: CatalogData = {
    categories: [
      { id: "browser", label: "Browser", icon: "Chrome" },
      { id: "odd", label: "", icon: "Rocket" },
    ],
    apps: [
      {
        id: "chrome",
        name: "Google Chrome",
        category: "browser",
        priority: 1,
        icon: "Chrome",
        tint: "yellow",
        variants: [{ exe: "chrome.exe" }],
      },
      {
        id: "chrome",
        name: "",
        category: "games",
        priority: 0,
        icon: "Rocket",
        tint: "gold",
        variants: [
          { exe: "Chrome.EXE" },
          { exe: "chrome.exe" },
          { exe: "tool.bat" },
          { exe: "word.exe", office: true },
        ],
      },
      { id: "empty", name: "Leer", category: "browser", priority: 2, icon: "Globe", tint: "sky", variants: [] },
    ],
  };

  it("names every fault, categories first, then each app with its variants", () => {
    expect(checkAppCatalog(broken)).toEqual([
      'Kategorie "odd": unbekanntes Icon "Rocket"',
      'Kategorie "odd": kein Label',
      'App "chrome": id oder name fehlt',
      'App "chrome": id doppelt vergeben',
      'App "chrome": unbekannte Kategorie "games"',
      'App "chrome": unbekanntes Icon "Rocket"',
      'App "chrome": unbekannter Farbton "gold"',
      'App "chrome": keine priority',
      'App "chrome": exe nicht kanonisch "Chrome.EXE"',
      'App "chrome": "Chrome.EXE" ist keine exe',
      'App "chrome": exe "Chrome.EXE" gehört schon zu "chrome"',
      'App "chrome": exe "chrome.exe" gehört schon zu "chrome"',
      'App "chrome": "tool.bat" ist keine exe',
      'App "chrome": office-Variante "word.exe" ohne name',
      'App "empty": keine Varianten',
    ]);
  });

  it("writes one console error with a line per fault, and nothing for a sound catalog", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    reportAppCatalog();
    expect(error).not.toHaveBeenCalled();
    reportAppCatalog(["a", "b"]);
    expect(error).toHaveBeenCalledTimes(1);
    expect(error).toHaveBeenCalledWith("app-catalog.json ist fehlerhaft:\n- a\n- b");
  });
});

describe("website presets", () => {
  it.each([
    [BLOCK_PRESETS, ["social", 9], ["chat", 6], ["video", 8], ["gaming", 8], ["shopping", 12], ["news", 10]],
    [
      ALLOW_PRESETS,
      ["dictionary", 6],
      ["math", 2],
      ["office", 7],
      ["cloud", 5],
      ["research", 3],
      ["ai", 5],
      ["dev", 5],
      ["learning", 14],
      ["communication", 8],
    ],
  ] as const)("come in order with their counts of distinct bare domains", (presets, ...expected) => {
    expect(presets.map((p) => [p.id, p.domains.length])).toEqual(expected);
    for (const preset of presets) {
      expect(new Set(preset.domains).size).toBe(preset.domains.length);
      for (const domain of preset.domains) {
        expect(parseDomain(domain)).toBe(domain);
        expect(domain.startsWith("www.")).toBe(false);
      }
    }
  });
});
