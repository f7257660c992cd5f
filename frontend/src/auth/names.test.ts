import { describe, expect, it } from "vitest";
import { firstNameOf, fullNameOf, initialsOf, lastNameOf } from "./names";
import { isPrivateEmailAddress } from "./privateEmail";

const u = (meta: Record<string, unknown>) => ({ user_metadata: meta });

describe("names", () => {
  it.each([
    [{ first_name: "Lena", last_name: "Meier" }, "Lena", "Meier", "LM"],
    [{ given_name: "Noah", family_name: "Keller" }, "Noah", "Keller", "NK"],
    [{ name: "Anna Maria Muster" }, "Anna", "Maria Muster", "AM"],
    [{ full_name: "  Mia   Frei ", name: "X Y" }, "Mia", "Frei", "MF"],
    [{ first_name: 5, name: "Luca" }, "Luca", "", "L"],
    [{}, "", "", "?"],
  ])("%o gives %s / %s", (meta, first, last, initials) => {
    expect(firstNameOf(u(meta))).toBe(first);
    expect(lastNameOf(u(meta))).toBe(last);
    expect(fullNameOf(u(meta))).toBe(`${first} ${last}`.trim());
    expect(initialsOf(u(meta))).toBe(initials);
  });
});

describe("private mail addresses", () => {
  it.each([
    ["lena@gmail.com", true],
    ["lena@GMX.ch", true],
    ["lena@bluewin.ch", true],
    ["lena@me.com", true],
    ["lena@schule.example.ch", false],
    ["lena@gmail", false],
    ["lena@gmail.", false],
    ["outlook.com", true],
    ["", false],
  ])("%s: %s", (text, expected) => {
    expect(isPrivateEmailAddress(text)).toBe(expected);
  });
});
