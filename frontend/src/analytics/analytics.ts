// Product analytics: one client per page, the opt-out, the super properties and the version tracking. The client
// is loaded after the first screen; what happens before it arrives waits for it (LateClient).
import type { PostHog } from "posthog-js";
import { analyticsConfig, APP_VERSION } from "../config";
import { cleanProperties } from "./addressCleaner";
import { AnalyticsEvent, type SentEventName, type SentEventProperties } from "./events";
import { LateClient } from "./lateClient";

export const OPT_OUT_KEY = "vantoro-analytics-opt-out";
export const OPENED_KEY = "vantoro-analytics-opened";
export const LAST_VERSION_KEY = "vantoro-last-version";

export const SUPER_PROPERTIES = {
  app: "desktop",
  platform: "windows",
  role: "student",
  app_version: APP_VERSION,
  environment: "production",
} as const;

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch (error) {
    console.warn(`Could not store ${key}:`, error);
  }
}

export function isAnalyticsEnabled(): boolean {
  return read(OPT_OUT_KEY) !== "1";
}

/** Without a key or an ingest host the build has no client: nothing is captured, queued or sent. */
const configured = Boolean(analyticsConfig.key && analyticsConfig.host);
const analytics = new LateClient<PostHog>("Analytics");

function withClient(use: (client: PostHog) => void): void {
  if (configured) analytics.use(use);
}

/** Loads the client, starts it with the stored opt-out and registers the super properties; then what waited runs. */
export function loadAnalytics(): Promise<void> {
  if (!configured) return Promise.resolve();
  return analytics.load(async () => {
    const { default: client } = await import("posthog-js");
    const optedOut = !isAnalyticsEnabled();
    client.init(analyticsConfig.key, {
      api_host: analyticsConfig.host,
      persistence: "localStorage",
      person_profiles: "identified_only",
      autocapture: false,
      capture_pageview: false,
      capture_pageleave: false,
      disable_session_recording: true,
      // No remote configuration and no scripts fetched at run time: the client does only what is set here.
      advanced_disable_flags: true,
      disable_external_dependency_loading: true,
      disable_surveys: true,
      opt_out_capturing_by_default: optedOut,
      before_send: (event) => {
        // The stored choice rules, whatever the library remembers of earlier starts.
        if (!event || !isAnalyticsEnabled()) return null;
        return { ...event, properties: cleanProperties(event.properties ?? {}) } as typeof event;
      },
    });
    if (optedOut) client.opt_out_capturing();
    client.register({ ...SUPER_PROPERTIES });
    return client;
  });
}

export function track<E extends SentEventName>(
  event: E,
  ...props: SentEventProperties[E] extends undefined
    ? []
    : undefined extends SentEventProperties[E]
      ? [SentEventProperties[E]?]
      : [SentEventProperties[E]]
): void {
  // Opted out, an event does not even wait for the client.
  if (!isAnalyticsEnabled()) return;
  withClient((client) => client.capture(event, props[0] as Record<string, unknown> | undefined));
}

export function identifyStudent(userId: string): void {
  withClient((client) => client.identify(userId));
}

export function resetAnalytics(): void {
  withClient((client) => {
    client.reset();
    client.register({ ...SUPER_PROPERTIES });
  });
}

export function setAnalyticsEnabled(enabled: boolean): void {
  write(OPT_OUT_KEY, enabled ? "0" : "1");
  withClient((client) => {
    if (enabled) client.opt_in_capturing({ captureEventName: false });
    else client.opt_out_capturing();
  });
}

/** Sends app_opened, and app_updated after an update; the keys are kept also while opted out. */
export function trackStart(): void {
  const firstOpen = read(OPENED_KEY) !== "1";
  write(OPENED_KEY, "1");
  track(AnalyticsEvent.AppOpened, { is_first_open: firstOpen });
  const last = read(LAST_VERSION_KEY);
  write(LAST_VERSION_KEY, APP_VERSION);
  if (last && last !== APP_VERSION) {
    track(AnalyticsEvent.AppUpdated, { from_version: last, to_version: APP_VERSION });
  }
}
