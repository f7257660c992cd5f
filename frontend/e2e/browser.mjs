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

export function launchBrowser(extraFlags = []) {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: [...FLAGS, ...extraFlags] });
}

// The page runs as it does in the desktop app's web view, not as an automated headless browser
// (the analytics client drops the events of those).
const WEB_VIEW_AGENT =
  "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Safari/537.36 Edg/156.0.0.0";

export async function newContext(browser) {
  const context = await browser.newContext({
    viewport: { width: 960, height: 760 },
    locale: "de-CH",
    timezoneId: "Europe/Zurich",
    userAgent: WEB_VIEW_AGENT,
  });
  await context.addInitScript(() => Object.defineProperty(Navigator.prototype, "webdriver", { get: () => false }));
  return context;
}
