// Settings fixed when the bundle is built (.env.production, .env.e2e, .env.test).

function list(text: string): string[] {
  return text
    .split(",")
    .map((s) => s.trim().toLowerCase())
    .filter((s) => s.length > 0);
}

export const APP_VERSION: string = __APP_VERSION__;

export const backendConfig = {
  url: import.meta.env.VITE_BACKEND_URL,
  publishableKey: import.meta.env.VITE_BACKEND_PUBLISHABLE_KEY,
  allowedHosts: list(import.meta.env.VITE_BACKEND_ALLOWED_HOSTS ?? ""),
  /** How long a backend request may wait for its whole answer; tests against a stalled backend shorten it. */
  requestTimeoutMs: 15_000,
} as const;

export const analyticsConfig = {
  key: import.meta.env.VITE_ANALYTICS_KEY,
  host: import.meta.env.VITE_ANALYTICS_HOST,
} as const;

export const crashConfig = {
  dsn: import.meta.env.VITE_CRASH_DSN,
} as const;

const website = (import.meta.env.VITE_WEBSITE_URL ?? "").replace(/\/+$/, "");

export const webAddresses = {
  website,
  authCallback: `${website}/auth-callback`,
  support: `${website}/support`,
  privacy: `${website}/privacy.html`,
  chromeExtension: import.meta.env.VITE_EXTENSION_CHROME_URL,
  firefoxExtension: import.meta.env.VITE_EXTENSION_FIREFOX_URL,
  notificationSettings: "ms-settings:notifications",
} as const;
