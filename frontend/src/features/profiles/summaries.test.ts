import { describe, expect, it } from "vitest";
import {
  APP_NOUN,
  WEBSITE_NOUN,
  appsSectionSummary,
  countPhrase,
  rulePhrase,
  rulesEmptyState,
  rulesSummary,
  rulesTabTitle,
  websitesSectionSummary,
} from "./summaries";

describe("rule phrases", () => {
  it.each([
    [0, APP_NOUN, "Keine Apps"],
    [1, APP_NOUN, "1 App"],
    [7, APP_NOUN, "7 Apps"],
    [1, WEBSITE_NOUN, "1 Webseite"],
    [2, WEBSITE_NOUN, "2 Webseiten"],
  ])("count %i of %o", (count, noun, expected) => {
    expect(countPhrase(count, noun)).toBe(expected);
  });

  it("rule phrase", () => {
    expect(rulePhrase({ mode: "allowlist", count: 3 }, APP_NOUN)).toBe("3 Apps erlaubt");
    expect(rulePhrase({ mode: "blocklist", count: 0 }, WEBSITE_NOUN)).toBe("Keine Webseiten blockiert");
  });

  it.each([
    [null, null, ""],
    [{ mode: "allowlist", count: 2 }, null, "2 Apps erlaubt"],
    [null, { mode: "blocklist", count: 1 }, "1 Webseite blockiert"],
    [{ mode: "allowlist", count: 0 }, { mode: "allowlist", count: 0 }, "Keine Apps oder Webseiten erlaubt"],
    [{ mode: "blocklist", count: 3 }, { mode: "blocklist", count: 0 }, "3 Apps und keine Webseiten blockiert"],
    [{ mode: "allowlist", count: 0 }, { mode: "allowlist", count: 4 }, "Keine Apps und 4 Webseiten erlaubt"],
    [{ mode: "allowlist", count: 5 }, { mode: "blocklist", count: 1 }, "5 Apps erlaubt · 1 Webseite blockiert"],
  ] as const)("rules summary of %o and %o", (apps, websites, expected) => {
    expect(rulesSummary(apps, websites)).toBe(expected);
  });

  it.each([
    ["blocklist", 0, "Alle offen", "Alle offen"],
    ["blocklist", 4, "4 gesperrt", "Offen, 4 gesperrt"],
    ["allowlist", 0, "Alle gesperrt", "Alle gesperrt"],
    ["allowlist", 2, "2 erlaubt", "Nur 2 erlaubt"],
  ] as const)("editor summaries for %s with %i", (mode, count, apps, websites) => {
    expect(appsSectionSummary(mode, count)).toBe(apps);
    expect(websitesSectionSummary(mode, count)).toBe(websites);
  });

  it("tab titles and empty states of the rules overview", () => {
    expect(rulesTabTitle("allowlist", APP_NOUN)).toBe("Erlaubte Apps");
    expect(rulesTabTitle("blocklist", WEBSITE_NOUN)).toBe("Blockierte Webseiten");
    expect(rulesEmptyState("allowlist", APP_NOUN)).toEqual(["Keine Apps sind erlaubt.", "Alle Apps sind gesperrt."]);
    expect(rulesEmptyState("blocklist", WEBSITE_NOUN)).toEqual([
      "Keine Webseiten sind blockiert.",
      "Es wird keine Webseite gesperrt.",
    ]);
  });
});
