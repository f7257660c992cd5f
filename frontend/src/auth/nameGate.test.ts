import { beforeEach, describe, expect, it, vi } from "vitest";
import * as auth from "../backend/auth";
import * as services from "../backend/services";
import { useAuthStore } from "../stores/authStore";
import { accountPage } from "./account";
import { needsProfileNameNow } from "./nameGate";

vi.mock("../backend/auth", () => ({
  currentUser: vi.fn(),
  updateNameMetadata: vi.fn(),
  onAuthStateChange: vi.fn(),
  storedSession: vi.fn(),
  signOutLocally: vi.fn(),
  exchangeCode: vi.fn(),
}));
vi.mock("../backend/services", async (original) => ({
  ...(await original<typeof services>()),
  selectUserNames: vi.fn(),
  updateUserNames: vi.fn(async () => ({ data: null, error: null })),
}));

const ok = <T>(data: T) => ({ data, error: null });
const failed = { data: null, error: { message: "permission denied", status: 403 } };
const userWith = (meta: Record<string, unknown>) => ok({ id: "u1", user_metadata: meta } as never);
const switchAccount = () => (accountPage.accountGeneration += 1);

beforeEach(() => {
  vi.clearAllMocks();
  accountPage.accountGeneration = 0;
});

describe("name gate", () => {
  it.each([
    ["a row with a name", {}, ok({ first_name: "Lena", last_name: "Meier" }), false, null],
    ["a row with only a last name", {}, ok({ first_name: null, last_name: "Meier" }), false, null],
    ["a row of blanks and no name anywhere", {}, ok({ first_name: " ", last_name: "" }), true, null],
    ["no row and no name anywhere", {}, ok(null), true, null],
    ["a failed read", {}, failed, false, null],
    [
      "a provider's full name only",
      { name: "Anna Maria Muster" },
      ok({ first_name: null, last_name: null }),
      false,
      ["u1", "Anna", "Maria Muster"],
    ],
    [
      "the names of an e-mail sign-up",
      { first_name: "Lena ", last_name: "Meier" },
      ok(null),
      false,
      ["u1", "Lena", "Meier"],
    ],
    ["a given name only", { given_name: "Lena" }, ok(null), false, ["u1", "Lena", ""]],
  ])("%s", async (_name, meta, row, needs, written) => {
    vi.mocked(auth.currentUser).mockResolvedValue(userWith(meta));
    vi.mocked(services.selectUserNames).mockResolvedValue(row as never);
    expect(await needsProfileNameNow()).toBe(needs);
    expect(services.selectUserNames).toHaveBeenCalledWith("u1");
    if (written) expect(services.updateUserNames).toHaveBeenCalledWith(...written);
    else expect(services.updateUserNames).not.toHaveBeenCalled();
  });

  it("a failed copy of the provider's name still opens the gate", async () => {
    vi.mocked(auth.currentUser).mockResolvedValue(userWith({ full_name: "Anna Muster" }));
    vi.mocked(services.selectUserNames).mockResolvedValue(ok(null));
    vi.mocked(services.updateUserNames).mockResolvedValue(failed);
    expect(await needsProfileNameNow()).toBe(false);
  });

  it.each([
    ["no current user", () => vi.mocked(auth.currentUser).mockResolvedValue(failed), {}],
    [
      "an account change during the read",
      () => vi.mocked(services.selectUserNames).mockImplementation(async () => (switchAccount(), ok(null))),
      {},
    ],
    [
      "an account change while the name is copied",
      () => vi.mocked(services.updateUserNames).mockImplementation(async () => (switchAccount(), ok(null))),
      { name: "Anna Muster" },
    ],
  ])("%s leaves the gate as it is", async (_name, arrange, meta) => {
    vi.mocked(auth.currentUser).mockResolvedValue(userWith(meta));
    vi.mocked(services.selectUserNames).mockResolvedValue(ok(null));
    arrange();
    expect(await needsProfileNameNow()).toBeNull();
    useAuthStore.setState({ needsProfileName: true });
    await useAuthStore.getState().refreshNameGate();
    expect(useAuthStore.getState().needsProfileName).toBe(true);
  });
});

describe("saveProfileName", () => {
  beforeEach(() => useAuthStore.setState({ needsProfileName: true }));

  it("writes the trimmed names to the account first, then to the row of the id it returns", async () => {
    vi.mocked(auth.updateNameMetadata).mockResolvedValue(ok({ id: "u7" } as never));
    expect(await useAuthStore.getState().saveProfileName("  Lena ", " Meier")).toEqual({});
    expect(auth.updateNameMetadata).toHaveBeenCalledWith("Lena", "Meier");
    expect(services.updateUserNames).toHaveBeenCalledWith("u7", "Lena", "Meier");
    expect(vi.mocked(auth.updateNameMetadata).mock.invocationCallOrder[0]).toBeLessThan(
      vi.mocked(services.updateUserNames).mock.invocationCallOrder[0],
    );
    expect(useAuthStore.getState().needsProfileName).toBe(false);
  });

  it.each([
    ["the account's metadata", () => vi.mocked(auth.updateNameMetadata).mockResolvedValue(failed)],
    ["the users row", () => vi.mocked(services.updateUserNames).mockResolvedValue(failed)],
  ])("a failed write of %s keeps the form", async (_name, arrange) => {
    vi.mocked(auth.updateNameMetadata).mockResolvedValue(ok({ id: "u1" } as never));
    arrange();
    expect(await useAuthStore.getState().saveProfileName("Lena", "Meier")).toEqual({ error: "permission denied" });
    expect(useAuthStore.getState().needsProfileName).toBe(true);
  });

  it("a save that finishes after an account change does not open the next account's gate", async () => {
    vi.mocked(auth.updateNameMetadata).mockImplementation(async () => (switchAccount(), ok({ id: "u1" } as never)));
    expect(await useAuthStore.getState().saveProfileName("Lena", "Meier")).toEqual({});
    expect(useAuthStore.getState().needsProfileName).toBe(true);
  });
});
