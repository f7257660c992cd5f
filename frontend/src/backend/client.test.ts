import { afterEach, describe, expect, it, vi } from "vitest";
import {
  assertAllowedHost,
  backend,
  createBackendClient,
  environment,
  isPlaceholderHost,
  signedOutSincePageLoad,
} from "./client";
import { ConnectivityMonitor } from "./connectivity";

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

const settings = {
  url: "https://abcd.supabase.co",
  publishableKey: "sb_publishable_0123456789012345678901234567890",
  allowedHosts: ["abcd.supabase.co", "efgh.supabase.co"],
};

describe("backend client", () => {
  it("refuses a backend host outside the allowed ones", () => {
    expect(() => assertAllowedHost(settings)).not.toThrow();
    expect(() => assertAllowedHost({ ...settings, url: "https://efgh.supabase.co/" })).not.toThrow();
    expect(() => assertAllowedHost({ ...settings, url: "https://evil.supabase.co" })).toThrow(
      "Sicherheitsabbruch: Production-Build zeigt auf unerlaubten Supabase-Host evil.supabase.co.",
    );
    expect(() => createBackendClient({ ...settings, url: "https://evil.example" }, fetch)).toThrow(/evil\.example\./);
  });

  it("the environment is the backend host of the build", () => {
    expect(environment()).toBe("127.0.0.1");
  });

  it("sends every request through the monitored fetch", async () => {
    const fetchImpl = vi.fn(
      async () => new Response("[]", { status: 200, headers: { "content-type": "application/json" } }),
    );
    const monitor = new ConnectivityMonitor({
      healthUrl: "h",
      apiKey: "k",
      initialOnline: false,
      fetch: fetchImpl as never,
      requestTimeoutMs: 15_000,
    });
    const client = createBackendClient(settings, monitor.fetch);
    await client.rpc("get_my_active_session");
    expect(fetchImpl).toHaveBeenCalledTimes(1);
    expect(String((fetchImpl.mock.calls[0] as unknown[])[0])).toBe(
      "https://abcd.supabase.co/rest/v1/rpc/get_my_active_session",
    );
    expect(monitor.isOnline()).toBe(true);
  });

  it("never reads a session from the page address and uses the code flow", () => {
    const client = createBackendClient(settings, fetch) as unknown as {
      auth: { detectSessionInUrl: boolean; flowType: string; persistSession: boolean; autoRefreshToken: boolean };
    };
    expect(client.auth.detectSessionInUrl).toBe(false);
    expect(client.auth.flowType).toBe("pkce");
    expect(client.auth.persistSession).toBe(true);
    expect(client.auth.autoRefreshToken).toBe(true);
  });
});

describe("the page's client", () => {
  it("remembers a sign-out that came before any screen listened", async () => {
    expect(signedOutSincePageLoad()).toBe(false);
    // Without a session the client ends nothing at the backend and only reports the sign-out.
    await backend().auth.signOut({ scope: "local" });
    expect(signedOutSincePageLoad()).toBe(true);
  });
});

describe("a build whose backend is the placeholder host", () => {
  it("is offline from the start, says once which setting to change, and sends no request", async () => {
    vi.stubEnv("VITE_BACKEND_URL", "https://backend.vantoro.invalid");
    vi.stubEnv("VITE_BACKEND_ALLOWED_HOSTS", "backend.vantoro.invalid");
    vi.resetModules();
    const sent = vi.fn();
    vi.stubGlobal("fetch", sent);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const placeholder = await import("./client");

    const states: boolean[] = [];
    const stop = placeholder.subscribeOnline((online) => states.push(online));
    expect(placeholder.isOnline()).toBe(false);
    const { error } = await placeholder.backend().rpc("get_my_active_session");
    expect(error?.message).toMatch(/Failed to fetch/);
    await vi.advanceTimersByTimeAsync(120_000); // the monitor's retries probe nothing either
    stop();

    expect(sent).not.toHaveBeenCalled();
    expect(states).toEqual([]);
    expect(placeholder.environment()).toBe("backend.vantoro.invalid");
    expect(warn.mock.calls.filter(([line]) => line === placeholder.PLACEHOLDER_BACKEND_WARNING)).toHaveLength(1);
  });

  it.each([
    ["backend.vantoro.invalid", true],
    ["invalid", true],
    ["vantoro.invalid.example", false],
    ["127.0.0.1", false],
  ])("%s is a placeholder host: %s", (host, expected) => {
    expect(isPlaceholderHost(host)).toBe(expected);
  });
});
