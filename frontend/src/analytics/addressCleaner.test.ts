import { describe, expect, it } from "vitest";
import { cleanAddress, cleanProperties } from "./addressCleaner";

describe("address cleaner", () => {
  it.each([
    ["https://app.test/x?utm_source=mail&token=abc#frag", "https://app.test/x?utm_source=mail"],
    ["https://app.test/x?C=1&secret=2&UTM_Medium=m", "https://app.test/x?C=1&UTM_Medium=m"],
    ["https://app.test/x?code=abc", "https://app.test/x"],
    ["not an address", "not an address"],
  ])("%s becomes %s", (input, output) => {
    expect(cleanAddress(input)).toBe(output);
  });

  it("cleans the four address properties, also inside $set and $set_once, and nothing else", () => {
    const cleaned = cleanProperties({
      $current_url: "https://a.test/?utm_source=x&email=a@b.ch#top",
      $referrer: "https://r.test/?q=1",
      $initial_current_url: "https://a.test/?c=7",
      $initial_referrer: 42,
      other: "https://a.test/?q=keep",
      $set: { $current_url: "https://a.test/?q=1", name: "https://a.test/?q=2" },
      $set_once: { $initial_referrer: "https://r.test/?utm_term=t&x=y" },
    });
    expect(cleaned).toEqual({
      $current_url: "https://a.test/?utm_source=x",
      $referrer: "https://r.test/",
      $initial_current_url: "https://a.test/?c=7",
      $initial_referrer: 42,
      other: "https://a.test/?q=keep",
      $set: { $current_url: "https://a.test/", name: "https://a.test/?q=2" },
      $set_once: { $initial_referrer: "https://r.test/?utm_term=t" },
    });
  });
});
