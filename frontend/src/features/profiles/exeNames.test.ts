import { describe, expect, it } from "vitest";
import { containsExe, normalizeExe, parseCustomExe, removeExes, uniqueExes } from "./exeNames";

describe("program entries", () => {
  it.each([
    ['"C:\\Apps\\Tool.EXE"', "tool.exe"],
    ["  C:\\Program Files\\Zoom\\bin\\Zoom.exe ", "zoom.exe"],
    ["'/opt/x/Code.exe'", "code.exe"],
    ["Notepad++.exe", "notepad++.exe"],
    ["   ", ""],
  ])("normalizeExe(%j) is %j", (input, expected) => {
    expect(normalizeExe(input)).toBe(expected);
  });

  it.each([
    ['"C:\\Apps\\Tool.EXE"', "tool.exe"],
    ["Tool", "tool.exe"],
    ["Zoom", "zoom.exe"],
    ["notepad++", "notepad++.exe"],
    ["db.app.exe", "db.app.exe"],
    ["my tool", null],
    ["", null],
    ["wörter.exe", null],
    ["C:\\Apps\\", null],
  ])("parseCustomExe(%j) is %j", (input, expected) => {
    expect(parseCustomExe(input)).toBe(expected);
  });

  it("keeps lists canonical, without repeats, in order", () => {
    expect(uniqueExes(["Word.EXE", " ", "C:\\x\\winword.exe", "excel.exe", "WORD.exe"])).toEqual([
      "word.exe",
      "winword.exe",
      "excel.exe",
    ]);
    expect(containsExe(["WinWord.exe"], '"C:\\Office\\WINWORD.EXE"')).toBe(true);
    expect(containsExe(["winword.exe"], "excel.exe")).toBe(false);
    expect(removeExes(["calc.exe", "Zoom.exe", "excel.exe"], ["ZOOM.EXE", "calc.exe"])).toEqual(["excel.exe"]);
  });
});
