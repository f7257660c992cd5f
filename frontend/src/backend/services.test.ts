import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as auth from "./auth";
import * as services from "./services";

const BASE = "http://127.0.0.1:54321";

interface Sent {
  method: string;
  url: URL;
  body: unknown;
}

let sent: Sent[];
let reply: { status: number; body: unknown; headers?: Record<string, string> } | "no answer";

beforeEach(() => {
  sent = [];
  reply = { status: 200, body: null };
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const request = new Request(input, init);
      const text = await request.text();
      sent.push({ method: request.method, url: new URL(request.url), body: text ? JSON.parse(text) : undefined });
      if (reply === "no answer") throw new TypeError("Failed to fetch");
      return new Response(reply.body === null ? null : JSON.stringify(reply.body), {
        status: reply.status,
        headers: { "content-type": "application/json", ...reply.headers },
      });
    }),
  );
});

afterEach(() => vi.unstubAllGlobals());

// The auth client reports a failed request on the console itself.
beforeEach(() => void vi.spyOn(console, "error").mockImplementation(() => {}));

const last = () => sent[sent.length - 1];
const NEW_ACCOUNT = { email: " a@b.ch ", shouldCreateUser: true, firstName: " Anna ", lastName: "Muster " };
const query = (s: Sent) => Object.fromEntries(s.url.searchParams);

describe("backend operations", () => {
  it.each([
    ["get_my_active_session", () => services.getMyActiveSession(), undefined],
    ["get_session_profile", () => services.getSessionProfile("p1"), { p_profile_id: "p1" }],
    ["rejoin_session", () => services.rejoinSession("s1"), { p_session_id: "s1", p_client_version: "0.2.0" }],
    ["join_class_by_code", () => services.joinClassByCode("ab12cd"), { p_join_code: "AB12CD" }],
    ["leave_class", () => services.leaveClass("c1"), { p_class_id: "c1" }],
    ["claim_student_role", () => services.claimStudentRole(), undefined],
    ["email_login_options", () => services.emailLoginOptions("a@b.ch"), { p_email: "a@b.ch" }],
    [
      "report_device_setup",
      () => services.reportDeviceSetup(["chrome.exe"]),
      { p_platform: "windows", p_app_version: "0.2.0", p_missing_browsers: ["chrome.exe"] },
    ],
  ])("remote function %s", async (name, call, body) => {
    await call();
    expect(last().method).toBe("POST");
    expect(last().url.pathname).toBe(`/rest/v1/rpc/${name}`);
    expect(last().body ?? {}).toEqual(body ?? {});
  });

  it("reads and writes the names of a user by id", async () => {
    reply = { status: 200, body: { first_name: "Lena", last_name: "Meier" } };
    const read = await services.selectUserNames("u1");
    expect(read).toEqual({ data: { first_name: "Lena", last_name: "Meier" }, error: null });
    expect(last().method).toBe("GET");
    expect(query(last())).toEqual({ select: "first_name,last_name", id: "eq.u1" });

    reply = { status: 204, body: null };
    await services.updateUserNames("u1", "Lena", "Meier");
    expect(last().method).toBe("PATCH");
    expect(query(last())).toEqual({ id: "eq.u1" });
    expect(last().body).toEqual({ first_name: "Lena", last_name: "Meier" });
  });

  it("deletes only the desktop's own profiles of the user", async () => {
    await services.deleteDesktopProfiles("u1");
    expect(last().method).toBe("DELETE");
    expect(last().url.pathname).toBe("/rest/v1/profiles");
    expect(query(last())).toEqual({ user_id: "eq.u1", app_source: "eq.student_desktop" });
  });

  it("answers only an invitation that is still open", async () => {
    await services.answerInvitation("pp1", true);
    expect(last().url.pathname).toBe("/rest/v1/session_participants");
    expect(query(last())).toEqual({ id: "eq.pp1", state: "eq.invited" });
    expect(last().body).toEqual({ state: "active", client_version: "0.2.0" });
    await services.answerInvitation("pp1", false);
    expect(last().body).toEqual({ state: "ended" });
  });

  it("calls the account deletion function as the signed-in user", async () => {
    reply = { status: 200, body: { error: "Nicht erlaubt" } };
    const result = await services.deleteAccountFunction();
    expect(last().method).toBe("POST");
    expect(last().url.href).toBe(`${BASE}/functions/v1/delete-account`);
    expect(result).toEqual({ data: { error: "Nicht erlaubt" }, error: null });
  });

  it("asks for a code that creates the account with the trimmed names, or for one that creates none", async () => {
    reply = { status: 200, body: {} };
    await auth.requestEmailCode(NEW_ACCOUNT);
    expect(last().url.pathname).toBe("/auth/v1/otp");
    expect(last().body).toMatchObject({
      email: "a@b.ch",
      create_user: true,
      data: { first_name: "Anna", last_name: "Muster", app_source: "student_desktop", password_setup_required: true },
    });
    await auth.requestEmailCode({ email: "a@b.ch", shouldCreateUser: false });
    expect(last().body).toMatchObject({ email: "a@b.ch", create_user: false });
    expect(last().body).not.toHaveProperty("data.first_name");
  });

  it.each([
    ["confirmed", { status: 204, body: null }, null],
    ["without an answer", "no answer", 0],
  ] as const)("signing out this device forgets its session, %s", async (_name, answer, errorStatus) => {
    const key = "sb-127-auth-token";
    const session = {
      access_token: "access",
      refresh_token: "refresh",
      token_type: "bearer",
      expires_in: 3600,
      expires_at: Math.floor(Date.now() / 1000) + 3600,
      user: { id: "u1", aud: "authenticated", app_metadata: {}, user_metadata: {}, created_at: "2026-01-01T00:00:00Z" },
    };
    localStorage.setItem(key, JSON.stringify(session));
    reply = answer as typeof reply;
    const result = await auth.signOutLocally();
    expect(result.error?.status ?? null).toBe(errorStatus);
    expect(last().url.pathname).toBe("/auth/v1/logout");
    expect(localStorage.getItem(key)).toBeNull();
  });

  it.each([
    [
      "a remote function's refusal",
      { status: 400, body: { message: "invalid join code", code: "P0001" } },
      () => services.joinClassByCode("zz"),
      { message: "invalid join code", status: 400 },
    ],
    [
      "a table read without an answer",
      "no answer",
      () => services.selectUserNames("u1"),
      { message: "TypeError: Failed to fetch", status: 0 },
    ],
    [
      "the edge function's non-2xx answer",
      { status: 500, body: { error: "kaputt" } },
      () => services.deleteAccountFunction(),
      { message: "Edge Function returned a non-2xx status code", status: 500 },
    ],
    [
      "the edge function's relay error",
      { status: 502, body: {}, headers: { "x-relay-error": "true" } },
      () => services.deleteAccountFunction(),
      { message: "Relay Error invoking the Edge Function", status: 502 },
    ],
    [
      "the edge function without an answer",
      "no answer",
      () => services.deleteAccountFunction(),
      { message: "Failed to send a request to the Edge Function", status: 0 },
    ],
    [
      "a code check the auth server refuses",
      { status: 403, body: { code: "otp_expired", msg: "Token has expired or is invalid" } },
      () => auth.verifyEmailCode("a@b.ch", "123456"),
      { message: "Token has expired or is invalid", status: 403 },
    ],
    ["a code request without an answer", "no answer", () => auth.requestEmailCode(NEW_ACCOUNT), { status: 0 }],
  ] as const)("hands %s to the caller with its status", async (_name, answer, call, error) => {
    reply = answer as typeof reply;
    const result = await call();
    expect(result.data).toBeNull();
    expect(result.error).toMatchObject(error);
  });
});
