// Crash reports of the page: uncaught errors and rejections. The client is loaded after the first screen; what
// fails before it arrives is held and reported once it is there, and from then on its default handlers report.
import { crashConfig } from "../config";
import { LateClient } from "./lateClient";

type CrashClient = typeof import("./crashClient");

export const CRASH_TAGS = { app: "desktop" } as const;

/** Removes the user part every report would otherwise carry. */
export function scrubReport<T extends { user?: unknown }>(event: T): T {
  const { user: _user, ...rest } = event;
  return rest as T;
}

const crashes = new LateClient<CrashClient>("Crash reports");

const holdError = (event: ErrorEvent) => {
  const failure: unknown = event.error ?? event.message;
  crashes.use((client) => void client.captureException(failure));
};
const holdRejection = (event: PromiseRejectionEvent) => {
  const reason: unknown = event.reason;
  crashes.use((client) => void client.captureException(reason));
};

/** Holds what fails from now on until the client is loaded; a build without a crash-report address holds nothing. */
export function initCrashReports(): void {
  if (!crashConfig.dsn) return;
  window.addEventListener("error", holdError);
  window.addEventListener("unhandledrejection", holdRejection);
}

/** Loads and starts the client, whose own handlers take over; then reports what was held. */
export function loadCrashReports(): Promise<void> {
  if (!crashConfig.dsn) return Promise.resolve();
  return crashes.load(async () => {
    const client = await import("./crashClient");
    client.init({
      dsn: crashConfig.dsn,
      environment: "production",
      sendDefaultPii: false,
      tracesSampleRate: 0,
      initialScope: { tags: { ...CRASH_TAGS } },
      beforeSend: (event) => scrubReport(event),
    });
    window.removeEventListener("error", holdError);
    window.removeEventListener("unhandledrejection", holdRejection);
    return client;
  });
}
