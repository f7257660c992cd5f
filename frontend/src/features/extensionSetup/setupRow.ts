// The texts of one browser's setup row, from its status, its release and whether its button was pressed.
import type { BrowserStatus } from "../../domain/service";
import { browserReadiness } from "../protection/readiness";
import { FIREFOX_EXE } from "./storePages";

/** "Fehlt im Profil «…»" or "Fehlt in n von m Profilen", only for a browser with several profiles. */
export function missingProfilesLabel(browser: BrowserStatus): string | null {
  const missing = browser.missingProfiles;
  if (browser.status !== "not_setup" || browser.profileCount < 2 || missing.length === 0) return null;
  if (missing.length === 1) return `Fehlt im Profil «${missing[0].name}»`;
  return `Fehlt in ${missing.length} von ${browser.profileCount} Profilen`;
}

/** Firefox cannot be told a profile: the student opens the right one by hand. */
export function firefoxProfileHint(browser: BrowserStatus): string | null {
  if (browser.exe.toLowerCase() !== FIREFOX_EXE || missingProfilesLabel(browser) === null) return null;
  return `Öffne Firefox mit dem Profil «${browser.missingProfiles[0].name}» (about:profiles) und installiere die Erweiterung dort.`;
}

/** Whole seconds left of a running setup release, rounded up; 0 without one or for a ready browser. */
export function releaseCountdown(browser: BrowserStatus, now: number = Date.now()): number {
  if (browserReadiness(browser) === "ready" || browser.releasedUntil === null) return 0;
  return Math.max(0, Math.ceil((browser.releasedUntil - now) / 1000));
}

/** 90 → "1:30". */
export function formatCountdown(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

/** The status line: the first that applies of countdown, profiles, gate, pressed, and the plain state. */
export function rowStatusLine(browser: BrowserStatus, countdown: number, opened: boolean): string {
  const ready = browserReadiness(browser) === "ready";
  if (countdown > 0) return `Frei für ${formatCountdown(countdown)} – installiere jetzt die Erweiterung`;
  const profiles = missingProfilesLabel(browser);
  if (profiles !== null) return profiles;
  if (browser.gated) return "Erweiterung fehlt – in dieser Session gesperrt";
  if (opened && !ready) return "Im Browser auf «Hinzufügen» klicken";
  return ready ? "Bereit" : "Erweiterung fehlt";
}

/** The profile directory the store page opens in: the first missing one, for a Chromium browser with several. */
export function profileToOpen(browser: BrowserStatus): string | undefined {
  if (browser.exe.toLowerCase() === FIREFOX_EXE || missingProfilesLabel(browser) === null) return undefined;
  return browser.missingProfiles[0].dir;
}
