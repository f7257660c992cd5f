// Where each browser gets the extension, and the help page about it.
import { webAddresses } from "../../config";

export const FIREFOX_EXE = "firefox.exe";

export const EDGE_HINT = 'Edge fragt einmalig „Erweiterungen aus anderen Stores zulassen". Bestätige das.';

export const SETUP_HELP_URL = `${webAddresses.support}#erweiterung-installieren`;

export interface StorePage {
  url: string;
  icon: "chromium" | "globe";
  /** Shown under a row that is not ready yet. */
  hint: string | null;
}

/** Firefox gets the add-ons site; every other browser is a Chromium one and gets the Chromium web store. */
export function browserStorePage(exe: string): StorePage {
  const name = exe.toLowerCase();
  if (name === FIREFOX_EXE) return { url: webAddresses.firefoxExtension, icon: "globe", hint: null };
  return {
    url: webAddresses.chromeExtension,
    icon: name === "chrome.exe" ? "chromium" : "globe",
    hint: name === "msedge.exe" ? EDGE_HINT : null,
  };
}
