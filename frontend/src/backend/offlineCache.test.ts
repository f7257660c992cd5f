import { afterEach, describe, expect, it, vi } from "vitest";
import {
  loadKnownAccount,
  loadProfileSelection,
  removeKnownAccount,
  saveKnownAccount,
  saveProfileSelection,
} from "./offlineCache";

const KEY = "vantoro-known-account:127.0.0.1";
const user = {
  id: "u1",
  email: "lena@schule.example.ch",
  created_at: "2026-09-01T08:00:00Z",
  app_metadata: { provider: "email" },
  user_metadata: { first_name: "Lena" },
};

afterEach(() => vi.restoreAllMocks());

describe("offline account cache", () => {
  it("keeps exactly the five members of the user under the backend's key", () => {
    expect(saveKnownAccount({ ...user, role: "authenticated", aud: "x" } as never)).toBe(true);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual(user);
    expect(loadKnownAccount()).toEqual(user);
    removeKnownAccount();
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it.each([
    ["missing", null],
    ["no JSON", "{"],
    ["no id", JSON.stringify({ ...user, id: 5 })],
    ["no app_metadata", JSON.stringify({ ...user, app_metadata: undefined })],
    ["no user_metadata", JSON.stringify({ ...user, user_metadata: undefined })],
  ])("a %s record means no offline start", (_name, text) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    if (text !== null) localStorage.setItem(KEY, text);
    expect(loadKnownAccount()).toBeNull();
  });

  it("storage refusing a write or a removal only warns", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("quota", "QuotaExceededError");
    });
    vi.spyOn(Storage.prototype, "removeItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(saveKnownAccount(user)).toBe(false);
    removeKnownAccount();
    saveProfileSelection("u1", "p1");
    expect(warn.mock.calls.map((c) => c[0])).toEqual([
      "Offline account not saved:",
      "Offline account not removed:",
      "Profile selection not saved:",
    ]);
  });

  it("keeps the profile selection per backend and student, and removes it for null", () => {
    saveProfileSelection("u1", "p7");
    expect(localStorage.getItem("vantoro-profile-selection:127.0.0.1:u1")).toBe("p7");
    expect(loadProfileSelection("u1")).toBe("p7");
    expect(loadProfileSelection("u2")).toBeNull();
    saveProfileSelection("u1", null);
    expect(loadProfileSelection("u1")).toBeNull();
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(loadProfileSelection("u1")).toBeNull();
  });
});
