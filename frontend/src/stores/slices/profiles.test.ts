import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { StudentSnapshot, PlanProfile } from "../../domain/service";
import type { FocusProfile } from "../../domain/types";
import { fakeNative } from "../../native/fakeBinding";
import { useAppStore } from "../appStore";
import { focusProfile } from "../../test/profiles";

const ENV = "127.0.0.1";
const store = () => useAppStore.getState();
const pristine = useAppStore.getState();
const file = (userId = "u1") => fakeNative.profileStore.file(ENV, userId) as { profiles: FocusProfile[] } | undefined;
const storedNames = (userId = "u1") => file(userId)?.profiles.map((p) => p.name);

function planProfile(id: string, name: string): PlanProfile {
  return {
    id,
    name,
    app_mode: "blocklist",
    app_exceptions: ["Steam.exe"],
    web_mode: "blocklist",
    web_allowed: [],
    web_blocked: ["youtube.com"],
    app_source: "student_desktop",
  };
}

function snapshot(studentProfiles: PlanProfile[] = []): StudentSnapshot {
  return {
    generated_at: "2026-12-14T09:00:00Z",
    student_profiles: studentProfiles,
    classes: [],
    schedules: [],
    teacher_profiles: [],
    pauses: [],
  };
}

const profile = (id: string, name: string) => focusProfile({ id, name, color: "green" });

let deletes: URL[];
let deleteStatus: number;

beforeEach(() => {
  useAppStore.setState(pristine, true);
  useAppStore.setState({ _autoJoinUserId: "u1" });
  fakeNative.profileStore.enable();
  deletes = [];
  deleteStatus = 204;
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const request = new Request(input, init);
      if (request.method === "DELETE") deletes.push(new URL(request.url));
      return new Response(deleteStatus === 204 ? null : JSON.stringify({ message: "kaputt" }), {
        status: deleteStatus,
      });
    }),
  );
});

afterEach(() => vi.unstubAllGlobals());

describe("adopting the student's profiles", () => {
  it("fills a new account with the two defaults and selects the first", async () => {
    await store()._adoptOwnProfiles("u1", snapshot());
    expect(storedNames()).toEqual(["Tiefer Fokus", "Recherche"]);
    expect(store().profiles).toEqual(file()!.profiles);
    expect(store().activeProfileId).toBe(file()!.profiles[0].id);
    expect(localStorage.getItem(`vantoro-profile-selection:${ENV}:u1`)).toBe(file()!.profiles[0].id);
    expect(deletes).toEqual([]);
  });

  it("moves the plan's own profiles to the device with their ids, keeps the remembered choice, drops the server's", async () => {
    localStorage.setItem(`vantoro-profile-selection:${ENV}:u1`, "p2");
    await store()._adoptOwnProfiles("u1", snapshot([planProfile("p1", "Mathe"), planProfile("p2", "Gamen nein")]));
    expect(file()!.profiles.map((p) => [p.id, p.name, p.color, p.appExceptions])).toEqual([
      ["p1", "Mathe", "indigo", ["steam.exe"]],
      ["p2", "Gamen nein", "indigo", ["steam.exe"]],
    ]);
    expect(store().activeProfileId).toBe("p2");
    await vi.waitFor(() => expect(deletes).toHaveLength(1));
    expect(deletes[0].pathname).toBe("/rest/v1/profiles");
    expect(Object.fromEntries(deletes[0].searchParams)).toEqual({
      user_id: "eq.u1",
      app_source: "eq.student_desktop",
    });

    // Later adoptions read the file and try the server's copies again while the plan still lists them.
    deleteStatus = 500;
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await store()._adoptOwnProfiles("u1", snapshot([planProfile("p9", "Neu auf dem Server")]));
    expect(storedNames()).toEqual(["Mathe", "Gamen nein"]);
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith("Server profiles not removed:", "kaputt"));
  });

  it("keeps a stored empty list empty", async () => {
    fakeNative.profileStore.setFile(ENV, "u1", { version: 1, profiles: [] });
    await store()._adoptOwnProfiles("u1", snapshot());
    expect(store()).toMatchObject({ profiles: [], activeProfileId: null });
    expect(fakeNative.callsOf("write_own_profiles")).toEqual([]);
  });

  it("without a plan and without a file stores nothing, and saving fails", async () => {
    await store()._adoptOwnProfiles("u1", null);
    expect(fakeNative.callsOf("write_own_profiles")).toEqual([]);
    expect(await store().saveProfile(profile("n1", "Neu"))).toBe(false);
    expect(file()).toBeUndefined();
  });

  it.each([
    ["an unreadable file", () => fakeNative.profileStore.setUnreadable(ENV, "u1", true)],
    ["a failing write", () => fakeNative.setRejection("write_own_profiles", "Zugriff verweigert (os error 5)")],
  ])("after %s keeps the list it has and writes nothing more", async (_, breakIt) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    useAppStore.setState({ profiles: [profile("a", "Alt")], activeProfileId: "a" });
    breakIt();
    await store()._adoptOwnProfiles("u1", snapshot([planProfile("p1", "Mathe")]));
    expect(store()).toMatchObject({ profiles: [profile("a", "Alt")], activeProfileId: "a" });
    expect(file()).toBeUndefined();
    expect(warn).toHaveBeenCalledWith("Own profiles unavailable:", "Zugriff verweigert (os error 5)");
    expect(deletes).toEqual([]);
  });

  it("a save queued behind an adoption writes after it", async () => {
    fakeNative.setDelay("read_own_profiles", 50);
    const adoption = store()._adoptOwnProfiles("u1", snapshot());
    const saved = store().saveProfile(profile("n1", "Prüfung"));
    await vi.advanceTimersByTimeAsync(200);
    await adoption;
    expect(await saved).toBe(true);
    expect(storedNames()).toEqual(["Tiefer Fokus", "Recherche", "Prüfung"]);
    expect(store().activeProfileId).toBe("n1");
  });

  it("ignores a list shown for another student", () => {
    store()._showOwnProfiles("u2", [profile("x", "Fremd")], null);
    expect(store().profiles).toEqual([]);
  });
});

describe("saving, deleting and choosing", () => {
  beforeEach(() => {
    fakeNative.profileStore.setFile(ENV, "u1", {
      version: 1,
      profiles: [profile("a", "Eins"), profile("b", "Zwei"), profile("c", "Drei")],
    });
  });

  it("replaces a stored profile in place and keeps the selection", async () => {
    await store()._adoptOwnProfiles("u1", null);
    store().setActiveProfileId("c");
    expect(await store().saveProfile({ ...profile("b", "Zwei neu"), ipadVaults: ["ki"] })).toBe(true);
    expect(storedNames()).toEqual(["Eins", "Zwei neu", "Drei"]);
    expect(file()!.profiles[1].ipadVaults).toEqual(["ki"]);
    expect(store().activeProfileId).toBe("c");
    expect(localStorage.getItem(`vantoro-profile-selection:${ENV}:u1`)).toBe("c");
  });

  it("deleting the selected profile selects the first; deleting the last leaves none", async () => {
    await store()._adoptOwnProfiles("u1", null);
    store().setActiveProfileId("b");
    expect(await store().deleteProfile("b")).toBe(true);
    expect(store().activeProfileId).toBe("a");
    expect(await store().deleteProfile("b")).toBe(false);
    expect(await store().deleteProfile("a")).toBe(true);
    expect(await store().deleteProfile("c")).toBe(true);
    expect(store()).toMatchObject({ profiles: [], activeProfileId: null });
    expect(localStorage.getItem(`vantoro-profile-selection:${ENV}:u1`)).toBeNull();
    expect(file()).toEqual({ version: 1, profiles: [] });
  });

  it("a change of student while saving or deleting reports false", async () => {
    await store()._adoptOwnProfiles("u1", null);
    fakeNative.setDelay("write_own_profiles", 50);
    const saved = store().saveProfile(profile("n", "Neu"));
    const deleted = store().deleteProfile("a");
    await vi.advanceTimersByTimeAsync(10);
    useAppStore.setState({ _autoJoinUserId: "u2", profiles: [], activeProfileId: null });
    await vi.advanceTimersByTimeAsync(200);
    expect([await saved, await deleted]).toEqual([false, false]);
    expect(store().profiles).toEqual([]);
  });

  it("failures are written to the console and reported as false", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    fakeNative.setRejection("write_own_profiles", "Datenträger voll");
    expect(await store().saveProfile(profile("n", "Neu"))).toBe(false);
    expect(await store().deleteProfile("a")).toBe(false);
    expect(error.mock.calls).toEqual([
      ["Failed to save profile:", "Datenträger voll"],
      ["Failed to delete profile:", "Datenträger voll"],
    ]);
    useAppStore.setState({ _autoJoinUserId: null });
    fakeNative.setRejection("write_own_profiles", null);
    expect(await store().saveProfile(profile("n", "Neu"))).toBe(false);
    expect(await store().deleteProfile("a")).toBe(false);
  });
});

describe("installed programs", () => {
  it("scans once unless forced, never twice at a time, and keeps the list when a scan fails", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    fakeNative.setResult("get_installed_apps", [{ exe: "zoom.exe", name: "Zoom" }]);
    await Promise.all([store().loadDetectedApps(), store().loadDetectedApps()]);
    await store().loadDetectedApps();
    expect(fakeNative.callsOf("get_installed_apps")).toHaveLength(1);
    fakeNative.setRejection("get_installed_apps", "Scan fehlgeschlagen");
    await store().loadDetectedApps(true);
    expect(store()).toMatchObject({ detectedApps: [{ exe: "zoom.exe", name: "Zoom" }], detectedAppsLoading: false });
    expect(error).toHaveBeenCalledWith("Failed to load detected apps:", "Scan fehlgeschlagen");
  });
});

describe("the fake profile store", () => {
  it.each([
    [{ environment: "", userId: "u1" }],
    [{ environment: "..", userId: "u1" }],
    [{ environment: "host/x", userId: "u1" }],
    [{ environment: ENV, userId: "u_1" }],
    [{ environment: ENV, userId: "x".repeat(101) }],
  ])("refuses the account %o as the desktop app does", async (args) => {
    await expect(fakeNative.transport.invoke("read_own_profiles", args)).rejects.toBe("Invalid cache account");
    await expect(fakeNative.transport.invoke("write_own_profiles", { ...args, profiles: [] })).rejects.toBe(
      "Invalid cache account",
    );
  });

  it("answers null for a file of another version and gives way to scripted results", async () => {
    fakeNative.profileStore.setFile(ENV, "u1", { version: 2, profiles: [profile("a", "A")] });
    expect(await fakeNative.transport.invoke("read_own_profiles", { environment: ENV, userId: "u1" })).toBeNull();
    fakeNative.setResult("read_own_profiles", [{ id: "s" }]);
    expect(await fakeNative.transport.invoke("read_own_profiles", { environment: ENV, userId: "u1" })).toEqual([
      { id: "s" },
    ]);
  });
});
