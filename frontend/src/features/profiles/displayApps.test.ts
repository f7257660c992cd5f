import { describe, expect, it } from "vitest";
import type { DetectedApp } from "../../domain/service";
import { countDistinctApps, exeDisplayName, groupAppsForDisplay, listAppsForDisplay } from "./displayApps";

const SCAN: DetectedApp[] = [
  { exe: "CalculatorApp.exe", name: "Rechner", icon_source: "shell:AppsFolder\\Calc" },
  { exe: "zoom.exe", name: "Zoom Workplace", icon_source: "C:\\Zoom\\zoom.exe" },
  { exe: "mytool.exe", name: "Mein Werkzeug" },
];

describe("program lists for display", () => {
  it("counts the apps a list names, a catalog app once", () => {
    expect(countDistinctApps(["calc.exe", "calculator.exe", "zoom.exe", "tool.exe"])).toBe(3);
    expect(countDistinctApps(["Tool.exe", "tool.exe", ""])).toBe(1);
    expect(countDistinctApps([])).toBe(0);
  });

  it.each([
    ["winword.exe", "Word"],
    ["MyTool.exe", "Mein Werkzeug"],
    ["tool.exe", "Tool"],
    ["C:\\x\\abc", "Abc"],
  ])("names %s %j", (exe, name) => {
    expect(exeDisplayName(exe, SCAN)).toBe(name);
  });

  const LIST = ["calc.exe", "calculator.exe", "winword.exe", "zoom.exe", "mytool.exe", "other.exe", "steam.exe"];

  it("without a scan result groups every program, the others last", () => {
    expect(groupAppsForDisplay(LIST, []).map((g) => [g.name, g.apps.map((a) => [a.id, a.name, a.iconSource])])).toEqual(
      [
        ["Office", [["word", "Word", undefined]]],
        ["Mathe & Lernen", [["calculator", "Taschenrechner", undefined]]],
        ["Kommunikation", [["zoom", "Zoom", undefined]]],
        ["Gaming", [["steam", "Steam", undefined]]],
        [
          "Andere Programme",
          [
            ["mytool.exe", "Mytool", undefined],
            ["other.exe", "Other", undefined],
          ],
        ],
      ],
    );
  });

  it("with a scan result keeps only what this device has, with its icon source", () => {
    expect(groupAppsForDisplay(LIST, SCAN).map((g) => [g.id, g.apps.map((a) => [a.id, a.name, a.iconSource])])).toEqual(
      [
        ["learning", [["calculator", "Taschenrechner", "shell:AppsFolder\\Calc"]]],
        ["communication", [["zoom", "Zoom", "C:\\Zoom\\zoom.exe"]]],
        ["other", [["mytool.exe", "Mein Werkzeug", undefined]]],
      ],
    );
  });

  it("lists every app once, installed ones first, then by name", () => {
    expect(listAppsForDisplay(LIST, SCAN).map((a) => [a.name, a.installed])).toEqual([
      ["Mein Werkzeug", true],
      ["Taschenrechner", true],
      ["Zoom", true],
      ["Other", false],
      ["Steam", false],
      ["Word", false],
    ]);
    expect(listAppsForDisplay(["zoom.exe"], []).map((a) => a.installed)).toEqual([true]);
  });
});
