import { afterEach, describe, expect, it, vi } from "vitest";
import { assertAllowedHost, createBackendClient, environment } from "./client";
import { ConnectivityMonitor } from "./connectivity";

afterEach(() => vi.restoreAllMocks());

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
