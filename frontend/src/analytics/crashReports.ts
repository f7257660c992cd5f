// Crash reports of the page: uncaught errors and rejections through the client's default handlers.
import * as Sentry from "@sentry/browser";
import { crashConfig } from "../config";

export const CRASH_TAGS = { app: "desktop" } as const;

/** Removes the user part every report would otherwise carry. */
export function scrubReport<T extends { user?: unknown }>(event: T): T {
  const { user: _user, ...rest } = event;
  return rest as T;
}

/** Starts the client; a build without a crash-report address starts none, so nothing is reported. */
export function initCrashReports(): void {
  if (!crashConfig.dsn) return;
  Sentry.init({
    dsn: crashConfig.dsn,
    environment: "production",
    sendDefaultPii: false,
    tracesSampleRate: 0,
    initialScope: { tags: { ...CRASH_TAGS } },
    beforeSend: (event) => scrubReport(event),
  });
}
