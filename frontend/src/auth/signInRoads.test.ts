import { beforeEach, describe, expect, it, vi } from "vitest";
import * as auth from "../backend/auth";
import * as services from "../backend/services";
import { fakeNative } from "../native/fakeBinding";
import { accountPage } from "./account";
import {
  BROWSER_NOT_OPENED,
  CODE_INVALID,
  CONNECTION_FAILED,
  friendlyOtpError,
  lookupEmailLogin,
  NO_OAUTH_URL,
  sendEmailOtp,
  signInDemo,
  signInWithProvider,
  verifyEmailOtp,
  WRONG_PASSWORD,
} from "./signInRoads";

vi.mock("../backend/auth", () => ({
  requestEmailCode: vi.fn(),
  verifyEmailCode: vi.fn(),
  signInWithPassword: vi.fn(),
  oauthAddress: vi.fn(),
}));
vi.mock("../backend/services", async (original) => ({
  ...(await original<typeof services>()),
  emailLoginOptions: vi.fn(),
  claimStudentRole: vi.fn(async () => ({ data: null, error: null })),
}));

const PENDING = "vantoro-pending-signup";
const SESSION = { access_token: "t", user: { id: "u1" } } as never;
const refused = (message: string, status = 400) => ({ data: null, error: { message, status } });
const noAnswer = () => refused("TypeError: Failed to fetch", services.NO_ANSWER);

beforeEach(() => {
  vi.clearAllMocks();
  accountPage.claimed.clear();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

describe("friendlyOtpError", () => {
  it.each([
    ["Token has expired or is invalid", CODE_INVALID],
    ["OTP EXPIRED", CODE_INVALID],
    ["invalid otp", CODE_INVALID],
    ["Email rate limit exceeded", "Email rate limit exceeded"],
    ["", ""],
  ])("%j shows %j", (message, shown) => expect(friendlyOtpError(message)).toBe(shown));
});

describe("lookupEmailLogin", () => {
  it.each([
    [
      { exists: true, has_password: true, is_demo: true },
      { exists: true, hasPassword: true, isDemo: true },
    ],
    [
      { exists: true, is_demo: true },
      { exists: true, hasPassword: false, isDemo: true },
    ],
    [
      { exists: "true", has_password: 1, is_demo: true },
      { exists: false, hasPassword: false, isDemo: true },
    ],
    [null, { exists: false, hasPassword: false, isDemo: false }],
  ])("takes only an exact true from %j", async (reply, flags) => {
    vi.mocked(services.emailLoginOptions).mockResolvedValue({ data: reply as never, error: null });
    expect(await lookupEmailLogin("  lena@schule.ch ")).toEqual(flags);
    expect(services.emailLoginOptions).toHaveBeenCalledWith("lena@schule.ch");
  });

  it("a failed call gives null and writes the backend's message to the console", async () => {
    vi.mocked(services.emailLoginOptions).mockResolvedValue(refused("upstream down", 503));
    expect(await lookupEmailLogin("lena@schule.ch")).toBeNull();
    expect(console.warn).toHaveBeenCalledWith("[Auth] email_login_options:", "upstream down");
  });
});

describe("sendEmailOtp", () => {
  const request = { firstName: " Lena ", lastName: "Meier", email: "lena@schule.ch", shouldCreateUser: true };

  it.each([
    ["a new account", true, "email"],
    ["an existing account", false, null],
  ])("for %s the pending sign-up is %j", async (_name, create, pending) => {
    vi.mocked(auth.requestEmailCode).mockResolvedValue({ data: null, error: null });
    expect(await sendEmailOtp({ ...request, shouldCreateUser: create })).toEqual({ info: "Code wurde gesendet." });
    expect(localStorage.getItem(PENDING)).toBe(pending);
    expect(auth.requestEmailCode).toHaveBeenCalledWith({ ...request, shouldCreateUser: create });
  });

  it.each([
    ["the backend's message unchanged", refused("Email rate limit exceeded", 429), "Email rate limit exceeded"],
    ["the connection text without an answer", noAnswer(), CONNECTION_FAILED],
  ])("a failure shows %s", async (_name, reply, shown) => {
    vi.mocked(auth.requestEmailCode).mockResolvedValue(reply);
    expect(await sendEmailOtp(request)).toEqual({ error: shown });
  });
});

describe("verifyEmailOtp and signInDemo", () => {
  it.each([
    [
      "a wrong code",
      () => verifyEmailOtp("a@b.ch", "123456"),
      refused("Token has expired or is invalid", 403),
      CODE_INVALID,
    ],
    ["a code check without an answer", () => verifyEmailOtp("a@b.ch", "123456"), noAnswer(), CONNECTION_FAILED],
    [
      "an unexpected refusal",
      () => verifyEmailOtp("a@b.ch", "123456"),
      refused("Signups not allowed"),
      "Signups not allowed",
    ],
    ["a refused password", () => signInDemo("a@b.ch", "pw"), refused("Invalid login credentials"), WRONG_PASSWORD],
    ["any other password error", () => signInDemo("a@b.ch", "pw"), refused("Email not confirmed"), WRONG_PASSWORD],
    ["a password sign-in without an answer", () => signInDemo("a@b.ch", "pw"), noAnswer(), CONNECTION_FAILED],
  ])("%s shows its text and claims no role", async (_name, call, reply, shown) => {
    vi.mocked(auth.verifyEmailCode).mockResolvedValue(reply);
    vi.mocked(auth.signInWithPassword).mockResolvedValue(reply);
    expect(await call()).toEqual({ error: shown });
    expect(services.claimStudentRole).not.toHaveBeenCalled();
  });

  it.each([
    ["the code", () => verifyEmailOtp("a@b.ch", "123456")],
    ["the password", () => signInDemo("a@b.ch", " pw ")],
  ])("signing in with %s claims the student role before it returns", async (_name, call) => {
    vi.mocked(auth.verifyEmailCode).mockResolvedValue({ data: SESSION, error: null });
    vi.mocked(auth.signInWithPassword).mockResolvedValue({ data: SESSION, error: null });
    expect(await call()).toEqual({});
    expect(services.claimStudentRole).toHaveBeenCalledTimes(1);
    expect(accountPage.claimed.has("u1")).toBe(true);
  });
});

describe("signInWithProvider", () => {
  it("marks the pending sign-up and opens the authorisation address in the system browser", async () => {
    vi.mocked(auth.oauthAddress).mockResolvedValue({ data: "http://127.0.0.1/authorize?provider=azure", error: null });
    expect(await signInWithProvider("azure")).toEqual({});
    expect(localStorage.getItem(PENDING)).toBe("azure");
    expect(fakeNative.openedUrls).toEqual(["http://127.0.0.1/authorize?provider=azure"]);
  });

  it.each([
    [
      "the backend's message",
      () => vi.mocked(auth.oauthAddress).mockResolvedValue(refused("Provider disabled")),
      "Provider disabled",
    ],
    ["no address", () => vi.mocked(auth.oauthAddress).mockResolvedValue({ data: null, error: null }), NO_OAUTH_URL],
    [
      "a browser that cannot be opened",
      () => {
        vi.mocked(auth.oauthAddress).mockResolvedValue({ data: "http://127.0.0.1/authorize", error: null });
        fakeNative.setOpenUrlRejection("Kein Standardbrowser");
      },
      BROWSER_NOT_OPENED,
    ],
  ])("shows %s when it cannot start", async (_name, arrange, shown) => {
    arrange();
    expect(await signInWithProvider("google")).toEqual({ error: shown });
    expect(localStorage.getItem(PENDING)).toBe("google");
  });
});
