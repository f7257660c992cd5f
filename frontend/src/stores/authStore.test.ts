import { beforeEach, describe, expect, it, vi } from "vitest";
import * as analytics from "../analytics/analytics";
import { accountPage, handleAuthCallbackUrl } from "../auth/account";
import * as auth from "../backend/auth";
import * as services from "../backend/services";
import { fakeNative } from "../native/fakeBinding";
import { useAppStore } from "./appStore";
import { resetAuthPageLoad, useAuthStore } from "./authStore";

vi.mock("../backend/auth", () => ({
  onAuthStateChange: vi.fn(),
  storedSession: vi.fn(async () => ({ data: null, error: null })),
  signOutLocally: vi.fn(async () => ({ data: null, error: null })),
  exchangeCode: vi.fn(async () => ({ data: null, error: { message: "bad code" } })),
  signedOutSincePageLoad: vi.fn(() => false),
}));
vi.mock("../backend/services", async (original) => ({
  ...(await original<typeof services>()),
  claimStudentRole: vi.fn(async () => ({ data: null, error: null })),
  removeChannel: vi.fn(async () => "ok"),
  deleteAccountFunction: vi.fn(),
}));
vi.mock("../analytics/analytics", () => ({
  identifyStudent: vi.fn(),
  resetAnalytics: vi.fn(),
  track: vi.fn(),
}));

const KNOWN_KEY = "vantoro-known-account:127.0.0.1";
const NOW = Date.parse("2026-12-14T09:30:00.000Z");

function sessionFor(id: string, extra: Record<string, unknown> = {}) {
  return {
    access_token: `token-${id}`,
    user: {
      id,
      email: `${id}@schule.example.ch`,
      created_at: "2026-01-01T00:00:00Z",
      app_metadata: { provider: "email" },
      user_metadata: { first_name: "Lena", last_name: "Meier" },
      aud: "authenticated",
      ...extra,
    },
  } as never;
}

let notify: (event: string, session: unknown) => void;
const flush = () => vi.advanceTimersByTimeAsync(1);

// Every test starts from the store as the page creates it, actions included.
const pristine = useAppStore.getState();

beforeEach(() => {
  vi.clearAllMocks();
  resetAuthPageLoad();
  accountPage.callbacksListening = false;
  accountPage.claimed.clear();
  accountPage.accountGeneration = 0;
  useAuthStore.setState({ session: null, user: null, initialized: false, needsProfileName: false });
  useAppStore.setState(pristine, true);
  vi.mocked(auth.onAuthStateChange).mockImplementation((handler) => {
    notify = handler as never;
    return () => {};
  });
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

describe("initializeAuth", () => {
  it("without a known account is initialised at once and listens for sign-in callbacks", async () => {
    useAuthStore.getState().initializeAuth();
    await flush();
    expect(useAuthStore.getState()).toMatchObject({ initialized: true, user: null });
    expect(fakeNative.listenerCount("oauth-callback")).toBe(1);
    expect(fakeNative.callsOf("get_initial_deep_link")).toEqual([{}]);
    useAuthStore.getState().initializeAuth();
    await flush();
    expect(fakeNative.callsOf("get_initial_deep_link")).toHaveLength(1);
  });

  it("takes a known account as the user at once and is initialised once its plan is restored", async () => {
    const known = { id: "u1", email: "a@b.ch", created_at: "x", app_metadata: {}, user_metadata: {} };
    localStorage.setItem(KNOWN_KEY, JSON.stringify(known));
    let finishRestore!: () => void;
    const restore = vi.fn(() => new Promise<void>((r) => (finishRestore = r)));
    useAppStore.setState({ restoreSnapshot: restore });
    useAuthStore.getState().initializeAuth();
    expect(useAuthStore.getState().user).toEqual(known);
    expect(restore).toHaveBeenCalledWith("u1");
    await flush();
    expect(useAuthStore.getState().initialized).toBe(false);
    finishRestore();
    await flush();
    expect(useAuthStore.getState().initialized).toBe(true);
  });

  it("hands the start's deep link to the code exchange", async () => {
    fakeNative.setResult("get_initial_deep_link", "vantoro://auth?code=abc123");
    useAuthStore.getState().initializeAuth();
    await flush();
    expect(auth.exchangeCode).toHaveBeenCalledWith("abc123");
  });
});

describe("sign-in notifications", () => {
  beforeEach(async () => {
    useAuthStore.getState().initializeAuth();
    await flush();
  });

  it("a sign-in on a page that holds no account leaves a running session to the restore", async () => {
    notify("INITIAL_SESSION", sessionFor("u1"));
    await flush();
    expect(fakeNative.callsOf("end_session")).toEqual([]);
    expect(useAppStore.getState()._autoJoinUserId).toBe("u1");
  });

  it("a new sign-in resets the store, takes the user, caches it and tells the service", async () => {
    useAppStore.setState({ activeTab: "school", _autoJoinUserId: "u0" });
    notify("SIGNED_IN", sessionFor("u1"));
    expect(useAppStore.getState()).toMatchObject({ activeTab: "dashboard", _autoJoinUserId: "u1" });
    expect(useAuthStore.getState().user?.id).toBe("u1");
    expect(JSON.parse(localStorage.getItem(KNOWN_KEY)!)).toEqual({
      id: "u1",
      email: "u1@schule.example.ch",
      created_at: "2026-01-01T00:00:00Z",
      app_metadata: { provider: "email" },
      user_metadata: { first_name: "Lena", last_name: "Meier" },
    });
    expect(analytics.identifyStudent).toHaveBeenCalledWith("u1");
    expect(accountPage.accountGeneration).toBe(1);
    await flush();
    expect(fakeNative.callsOf("register_device_account")).toEqual([{ accessToken: "token-u1", deviceToken: null }]);
    expect(fakeNative.callsOf("lesson_settings")).toEqual([{ student: "u1", autoJoin: {}, signedIn: true }]);
    expect(services.claimStudentRole).toHaveBeenCalledTimes(1);
    expect(fakeNative.callsOf("end_session")).toEqual([{}]);
  });

  it("the same user again keeps the store; a token refresh tells the service nothing", async () => {
    notify("SIGNED_IN", sessionFor("u1"));
    await flush();
    useAppStore.setState({ activeTab: "school" });
    notify("TOKEN_REFRESHED", sessionFor("u1"));
    await flush();
    expect(useAppStore.getState().activeTab).toBe("school");
    expect(fakeNative.callsOf("register_device_account")).toHaveLength(1);
    expect(services.claimStudentRole).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["an offline start keeps the cached account", false, "u1", false],
    ["a session refused before the page listened ends the account with the notice", true, null, true],
  ])("%s", async (_name, refusedEarly, userAfter, expired) => {
    vi.mocked(auth.signedOutSincePageLoad).mockReturnValueOnce(refusedEarly);
    useAuthStore.setState({ user: { id: "u1" } as never });
    notify("INITIAL_SESSION", null);
    await flush();
    expect(useAuthStore.getState().user?.id ?? null).toBe(userAfter);
    expect(useAuthStore.getState().sessionExpired).toBe(expired);
    expect(fakeNative.callsOf("lesson_settings")).toEqual(
      expired ? [{ student: "u1", autoJoin: {}, signedIn: false }] : [],
    );
  });

  it("a notification without a session keeps the user", () => {
    notify("SIGNED_IN", sessionFor("u1"));
    notify("TOKEN_REFRESHED", null);
    expect(useAuthStore.getState()).toMatchObject({ session: null, user: { id: "u1" } });
  });

  it.each([
    ["created 20 minutes ago", "2026-12-14T09:10:00.000Z", false],
    ["created a minute ago", "2026-12-14T09:29:00.000Z", true],
  ])("a pending sign-up of an account %s", (_name, createdAt, completed) => {
    vi.setSystemTime(NOW);
    localStorage.setItem("vantoro-pending-signup", "google");
    notify("SIGNED_IN", sessionFor("u1", { created_at: createdAt }));
    expect(localStorage.getItem("vantoro-pending-signup")).toBeNull();
    if (completed) expect(analytics.track).toHaveBeenCalledWith("signup_completed", { method: "google" });
    else expect(analytics.track).not.toHaveBeenCalled();
  });

  it("a signed-out notification clears the account and resets the analytics person", async () => {
    notify("SIGNED_IN", sessionFor("u1"));
    await flush();
    fakeNative.calls = [];
    notify("SIGNED_OUT", null);
    await flush();
    expect(useAuthStore.getState()).toMatchObject({ session: null, user: null, needsProfileName: false });
    expect(localStorage.getItem(KNOWN_KEY)).toBeNull();
    expect(fakeNative.callsOf("lesson_settings")).toEqual([{ student: "u1", autoJoin: {}, signedIn: false }]);
    expect(fakeNative.callsOf("remove_student_snapshot")).toEqual([{ environment: "127.0.0.1", userId: "u1" }]);
    expect(analytics.resetAnalytics).toHaveBeenCalled();
  });

  it("signOut clears first and then ends this device's session", async () => {
    notify("SIGNED_IN", sessionFor("u1"));
    localStorage.setItem("vantoro-profile-selection:127.0.0.1:u1", "p1");
    await useAuthStore.getState().signOut();
    expect(useAuthStore.getState().user).toBeNull();
    expect(localStorage.getItem("vantoro-profile-selection:127.0.0.1:u1")).toBeNull();
    expect(auth.signOutLocally).toHaveBeenCalled();
  });
});

describe("device registration", () => {
  beforeEach(async () => {
    useAuthStore.getState().initializeAuth();
    await flush();
  });

  it.each([
    ["the per-student token when both exist", "per", "general", { registered: true, sameToken: true }, null, "general"],
    [
      "the general token, removed when it is the same",
      null,
      "general",
      { registered: true, sameToken: true },
      null,
      null,
    ],
    [
      "the general token, kept when it differs",
      null,
      "general",
      { registered: true, sameToken: false },
      null,
      "general",
    ],
    [
      "nothing removed before the service knows the account",
      "per",
      null,
      { registered: false, sameToken: false },
      "per",
      null,
    ],
  ])("offers %s", async (_name, perUser, general, reply, perAfter, generalAfter) => {
    if (perUser) localStorage.setItem("vantoro_device_token:u1", perUser);
    if (general) localStorage.setItem("vantoro_device_token", general);
    fakeNative.setResult("register_device_account", reply);
    notify("SIGNED_IN", sessionFor("u1"));
    await flush();
    expect(fakeNative.callsOf("register_device_account")[0]).toEqual({
      accessToken: "token-u1",
      deviceToken: perUser ?? general,
    });
    expect(localStorage.getItem("vantoro_device_token:u1")).toBe(perAfter);
    expect(localStorage.getItem("vantoro_device_token")).toBe(generalAfter);
  });

  it("a failed registration is logged and the sign-in goes on", async () => {
    fakeNative.setRejection("register_device_account", "Login ohne gültiges Konto");
    notify("SIGNED_IN", sessionFor("u1"));
    await flush();
    expect(fakeNative.callsOf("write_ui_log")).toContainEqual({
      message: "[Logbuch] register_device_account fehlgeschlagen: Login ohne gültiges Konto",
    });
    expect(fakeNative.callsOf("lesson_settings")).toHaveLength(1);
  });
});

describe("sign-in callbacks", () => {
  it("reads only the query: a provider error or a missing code exchanges nothing", async () => {
    await handleAuthCallbackUrl("vantoro://auth-callback?error=access_denied&error_description=Abgebrochen");
    await handleAuthCallbackUrl("vantoro://auth-callback?state=1");
    await handleAuthCallbackUrl("kein url");
    expect(auth.exchangeCode).not.toHaveBeenCalled();
    expect(vi.mocked(console.warn).mock.calls.map((c) => c[0])).toEqual([
      "[OAuth] Provider-Fehler:",
      "[OAuth] Ungueltige Callback-URL:",
    ]);
  });

  it("an oauth-callback event hands its URL to the code exchange", async () => {
    useAuthStore.getState().initializeAuth();
    await flush();
    fakeNative.emit("oauth-callback", "vantoro://auth-callback?code=xyz");
    await flush();
    expect(auth.exchangeCode).toHaveBeenCalledWith("xyz");
  });
});

describe("leaving an account", () => {
  beforeEach(async () => {
    useAuthStore.getState().initializeAuth();
    await flush();
    notify("SIGNED_IN", sessionFor("u1"));
    await flush();
    fakeNative.calls = [];
    // The client reports the end of this device's session, as the real one does.
    vi.mocked(auth.signOutLocally).mockImplementation(async () => {
      notify("SIGNED_OUT", null);
      return { data: null, error: null };
    });
  });

  const signedOutOnce = () => {
    expect(fakeNative.callsOf("lesson_settings")).toEqual([{ student: "u1", autoJoin: {}, signedIn: false }]);
    expect(fakeNative.callsOf("remove_student_snapshot")).toEqual([{ environment: "127.0.0.1", userId: "u1" }]);
  };

  it("a session that ends on its own shows the expiry notice until the next sign-in", async () => {
    notify("SIGNED_OUT", null);
    await flush();
    expect(useAuthStore.getState()).toMatchObject({ user: null, sessionExpired: true });
    signedOutOnce();
    notify("SIGNED_IN", sessionFor("u2"));
    expect(useAuthStore.getState().sessionExpired).toBe(false);
  });

  it("signing out is no expiry", async () => {
    await useAuthStore.getState().signOut();
    await flush();
    expect(useAuthStore.getState()).toMatchObject({ user: null, sessionExpired: false });
    signedOutOnce();
  });

  it("a deletion reports first, then cleans up once, ends the session and is no expiry", async () => {
    vi.mocked(services.deleteAccountFunction).mockImplementation(async () => {
      expect(analytics.track).toHaveBeenCalledWith("account_deleted");
      return { data: {}, error: null };
    });
    expect(await useAuthStore.getState().deleteAccount()).toEqual({ success: true });
    await flush();
    expect(auth.signOutLocally).toHaveBeenCalledTimes(1);
    expect(useAuthStore.getState()).toMatchObject({ session: null, user: null, sessionExpired: false });
    expect(localStorage.getItem(KNOWN_KEY)).toBeNull();
    signedOutOnce();
  });

  it.each([
    ["a request that could not be sent", { status: 0 }, "Verbindung fehlgeschlagen. Bitte versuche es erneut."],
    ["a non-2xx answer", { status: 500 }, "Account konnte nicht gelöscht werden."],
    ["a relay error", { status: 502 }, "Account konnte nicht gelöscht werden."],
  ])("%s keeps the account signed in", async (_name, { status }, shown) => {
    vi.mocked(services.deleteAccountFunction).mockResolvedValue({ data: null, error: { message: "x", status } });
    expect(await useAuthStore.getState().deleteAccount()).toEqual({ success: false, error: shown });
    expect(analytics.track).toHaveBeenCalledWith("account_deleted");
    expect(auth.signOutLocally).not.toHaveBeenCalled();
    expect(useAuthStore.getState().user?.id).toBe("u1");
  });

  it.each([
    [
      "a reason in a 2xx answer",
      async () => ({ data: { error: "Lehrpersonen-Konten nicht" }, error: null }),
      "Lehrpersonen-Konten nicht",
    ],
    ["an empty reason", async () => ({ data: { error: "" }, error: null }), ""],
    [
      "an exception",
      async () => {
        throw new Error("boom");
      },
      "Account konnte nicht gelöscht werden.",
    ],
  ])("%s is a refusal", async (_name, reply, shown) => {
    vi.mocked(services.deleteAccountFunction).mockImplementation(reply as never);
    expect(await useAuthStore.getState().deleteAccount()).toEqual({ success: false, error: shown });
    expect(useAuthStore.getState().user?.id).toBe("u1");
  });
});
