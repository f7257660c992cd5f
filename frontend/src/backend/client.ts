// The one backend client of the page, guarded against a build that points at a foreign project.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { backendConfig } from "../config";
import { ConnectivityMonitor } from "./connectivity";

export const HEALTH_PATH = "/auth/v1/health";

export interface BackendSettings {
  url: string;
  publishableKey: string;
  allowedHosts: readonly string[];
}

export function backendHost(settings: Pick<BackendSettings, "url"> = backendConfig): string {
  return new URL(settings.url).hostname.toLowerCase();
}

/** The backend host; commands that keep data per backend and student receive it. */
export function environment(): string {
  return backendHost();
}

/** Where the backend client keeps the session: the library's default key, named by the backend host's first label. */
export function sessionStorageKey(): string {
  return `sb-${backendHost().split(".")[0]}-auth-token`;
}

/** A host under the reserved ".invalid" domain, which never resolves: the shipped settings' stand-in for a backend. */
export function isPlaceholderHost(host: string): boolean {
  return host === "invalid" || host.endsWith(".invalid");
}

export const PLACEHOLDER_BACKEND_WARNING =
  "This build has no backend: VITE_BACKEND_URL names a host under the reserved .invalid domain, so the app stays " +
  'offline. Set VITE_BACKEND_URL and VITE_BACKEND_ALLOWED_HOSTS when building (README, "Building a release").';

/** Fails the way an unreachable host does, without a request leaving the page. */
const unreachable = (): Promise<Response> => Promise.reject(new TypeError("Failed to fetch"));

/** Stops the script when the build's backend is not one of the allowed projects. */
export function assertAllowedHost(settings: BackendSettings): void {
  const host = backendHost(settings);
  if (!settings.allowedHosts.includes(host)) {
    throw new Error(`Sicherheitsabbruch: Production-Build zeigt auf unerlaubten Supabase-Host ${host}.`);
  }
}

let monitor: ConnectivityMonitor | null = null;
let client: SupabaseClient | null = null;

/**
 * The page's connectivity monitor; created on first use from the web view's online flag. A build whose backend is the
 * placeholder host is offline from the start, and its backend requests fail before anything is sent.
 */
export function connectivity(): ConnectivityMonitor {
  if (monitor) return monitor;
  const placeholder = isPlaceholderHost(backendHost());
  if (placeholder) console.warn(PLACEHOLDER_BACKEND_WARNING);
  monitor = new ConnectivityMonitor({
    healthUrl: backendConfig.url.replace(/\/+$/, "") + HEALTH_PATH,
    apiKey: backendConfig.publishableKey,
    initialOnline: !placeholder && (typeof navigator === "undefined" ? true : navigator.onLine),
    fetch: placeholder ? unreachable : undefined,
    requestTimeoutMs: backendConfig.requestTimeoutMs,
  });
  return monitor;
}

export function createBackendClient(settings: BackendSettings, fetchImpl: typeof fetch): SupabaseClient {
  assertAllowedHost(settings);
  return createClient(settings.url, settings.publishableKey, {
    auth: {
      flowType: "pkce",
      detectSessionInUrl: false,
      autoRefreshToken: true,
      persistSession: true,
    },
    global: { fetch: fetchImpl },
  });
}

let signedOutSinceStart = false;

/** The page's backend client; created (and the host checked) on first use. */
export function backend(): SupabaseClient {
  if (!client) {
    client = createBackendClient(backendConfig, connectivity().fetch);
    // The client may refuse the stored session while it starts, before any screen listens.
    client.auth.onAuthStateChange((event) => {
      if (event === "SIGNED_OUT") signedOutSinceStart = true;
    });
  }
  return client;
}

/** Whether the client reported a sign-out since the page loaded, heard or not. */
export const signedOutSincePageLoad = (): boolean => signedOutSinceStart;

export const isOnline = (): boolean => connectivity().isOnline();
export const subscribeOnline = (listener: (online: boolean) => void): (() => void) =>
  connectivity().subscribe(listener);
export const monitoredFetch = (input: RequestInfo | URL, init?: RequestInit): Promise<Response> =>
  connectivity().fetch(input, init);
