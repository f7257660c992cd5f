import { describe, expect, it } from "vitest";
import { SIGN_IN_DOMAINS, parseDomain, resolveWebDomains } from "./domains";

describe("website entries", () => {
  it.each([
    ["HTTPS://WWW.Example.COM:8443/pfad/seite?x=1#a", "example.com"],
    ["sub.example.co", "sub.example.co"],
    ["  Wikipedia.org ", "wikipedia.org"],
    ["www.srf.ch/news", "srf.ch"],
    ["example", null],
    ["-bad.example.com", null],
    ["bad-.example.com", null],
    ["example.c0m", null],
    ["example.c", null],
    ["zürich.ch", null],
    ["a..ch", null],
    ["", null],
    [`${"a".repeat(64)}.ch`, null],
    [`${"a".repeat(63)}.ch`, `${"a".repeat(63)}.ch`],
  ])("parseDomain(%j) is %j", (input, expected) => {
    expect(parseDomain(input)).toBe(expected);
  });

  it("an allowlist always lets the sign-in pages through; a blocklist sends its own list", () => {
    expect(resolveWebDomains("allowlist", [], ["youtube.com"])).toEqual([...SIGN_IN_DOMAINS]);
    expect(resolveWebDomains("allowlist", ["wikipedia.org", "accounts.google.com"], [])).toEqual([
      "wikipedia.org",
      "accounts.google.com",
      ...SIGN_IN_DOMAINS.filter((d) => d !== "accounts.google.com"),
    ]);
    expect(resolveWebDomains("blocklist", ["wikipedia.org"], [])).toEqual([]);
    expect(resolveWebDomains("blocklist", [], ["youtube.com"])).toEqual(["youtube.com"]);
  });

  it("the sign-in domains are twelve distinct domains the editor would accept", () => {
    expect(SIGN_IN_DOMAINS).toHaveLength(12);
    expect(new Set(SIGN_IN_DOMAINS).size).toBe(12);
    for (const domain of SIGN_IN_DOMAINS) expect(parseDomain(domain)).toBe(domain);
  });
});
