// What the setup screens and the lock screen read of one browser's protection status.
import type { BrowserStatus } from "../../domain/service";

export type Readiness = "missing" | "ready";

/** Only a browser without the extension is missing; every other status counts as ready. */
export function browserReadiness(browser: Pick<BrowserStatus, "status">): Readiness {
  return browser.status === "not_setup" ? "missing" : "ready";
}

/** A list with at least one browser, none of them missing. */
export function allBrowsersReady(browsers: readonly Pick<BrowserStatus, "status">[]): boolean {
  return browsers.length > 0 && browsers.every((b) => browserReadiness(b) === "ready");
}

/** The browser lacks the extension and its windows are minimised, or were released to set it up. */
export function needsSetupRelease(
  browser: Pick<BrowserStatus, "status" | "gated" | "releasedUntil">,
  now: number = Date.now(),
): boolean {
  if (browser.status !== "not_setup") return false;
  return browser.gated || (browser.releasedUntil !== null && browser.releasedUntil > now);
}

/** "A", "A und B", "A, B und C". */
export function joinNamesGerman(names: readonly string[]): string {
  if (names.length <= 1) return names.join("");
  return `${names.slice(0, -1).join(", ")} und ${names[names.length - 1]}`;
}
