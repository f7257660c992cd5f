// Debian's Chromium driven by playwright-core; no browser is ever downloaded. Playwright starts it
// with a fresh temporary profile folder, and every test gets its own isolated context.
import { chromium } from "playwright-core";

export const CHROMIUM = process.env.VANTORO_CHROMIUM ?? "/usr/bin/chromium";

const FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });
}

export function newContext(browser) {
  return browser.newContext({
    viewport: { width: 960, height: 760 },
    locale: "de-CH",
    timezoneId: "Europe/Zurich",
  });
}
