// The shipped build's settings may name only hosts that hold no data of ours or cannot be reached at all.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

function settingsFile(name: string): string {
  return join(import.meta.dirname, "..", name);
}

/** The settings files a production build reads (Vite's order: `.env`, then `.env.production`). */
const PRODUCTION_FILES = [".env", ".env.production"].filter((file) => existsSync(settingsFile(file)));

/** Public pages and files: the browsers' extension stores and the web fonts. */
const PUBLIC_HOSTS = new Set([
  "chromewebstore.google.com",
  "chrome.google.com",
  "microsoftedge.microsoft.com",
  "addons.mozilla.org",
  "fonts.googleapis.com",
  "fonts.gstatic.com",
]);

function allowedHost(host: string): boolean {
  return (
    host === "invalid" ||
    host.endsWith(".invalid") ||
    host === "127.0.0.1" ||
    host === "localhost" ||
    PUBLIC_HOSTS.has(host)
  );
}

function settingsOf(text: string): Map<string, string> {
  const settings = new Map<string, string>();
  for (const line of text.split(/\r?\n/)) {
    const match = /^\s*(?:export\s+)?([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(.*?)\s*$/.exec(line);
    if (match) settings.set(match[1], match[2].replace(/^(["'])(.*)\1$/, "$2"));
  }
  return settings;
}

/** Every host a setting names: in an address (with any scheme) or as a bare host in a list. */
function hostsIn(value: string): string[] {
  const hosts: string[] = [];
  for (const item of value.split(/[\s,;]+/).filter(Boolean)) {
    if (/^[a-z][a-z0-9+.-]*:\/\//i.test(item)) {
      hosts.push(new URL(item).hostname.toLowerCase());
    } else if (/^[a-z0-9-]+(\.[a-z0-9-]+)+(:\d+)?$/i.test(item) || /^localhost(:\d+)?$/i.test(item)) {
      hosts.push(item.replace(/:\d+$/, "").toLowerCase());
    }
  }
  return hosts;
}

function foreignHosts(text: string): string[] {
  return [...settingsOf(text)].flatMap(([name, value]) =>
    hostsIn(value)
      .filter((host) => !allowedHost(host))
      .map((host) => `${name}: ${host}`),
  );
}

describe("production settings", () => {
  it.each([
    ["a backend project at the vendor", "VITE_BACKEND_URL=https://qmvkzrtelpahwnxyduob.supabase.co", 1],
    ["a second allowed project", "VITE_BACKEND_ALLOWED_HOSTS=backend.vantoro.invalid, abc.supabase.co", 1],
    ["an analytics ingest host", "VITE_ANALYTICS_HOST=https://eu.i.posthog.com", 1],
    ["a crash-report address", "VITE_CRASH_DSN=https://0123abcd@o45.ingest.de.sentry.io/45", 1],
    ["a web site nobody here holds", 'VITE_WEBSITE_URL="https://www.vantoro.app"', 1],
    ["a quoted, exported address", "export VITE_WEBSITE_URL='http://vantoro.example:8080/x'", 1],
    ["the reserved domain and local hosts", "A=https://backend.vantoro.invalid\nB=127.0.0.1,localhost:5173", 0],
    ["extension stores and web fonts", "A=https://addons.mozilla.org/x\nB=https://fonts.gstatic.com", 0],
    ["empty values and keys", "VITE_ANALYTICS_KEY=\nVITE_BACKEND_PUBLISHABLE_KEY=sb_publishable_0", 0],
  ])("the check finds in %s: %i foreign host(s)", (_, text, found) => {
    expect(foreignHosts(text)).toHaveLength(found);
  });

  it.each(PRODUCTION_FILES)(
    "%s names no host outside the reserved domain, local hosts, extension stores and web fonts",
    (file) => {
      expect(foreignHosts(readFileSync(settingsFile(file), "utf8"))).toEqual([]);
    },
  );

  it("the shipped backend host is among the allowed ones, so the build starts", () => {
    const settings = settingsOf(readFileSync(settingsFile(".env.production"), "utf8"));
    const host = new URL(settings.get("VITE_BACKEND_URL")!).hostname;
    expect(hostsIn(settings.get("VITE_BACKEND_ALLOWED_HOSTS")!)).toContain(host);
  });
});
