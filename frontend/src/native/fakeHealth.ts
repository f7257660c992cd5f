// The device's protection as the fake native layer models it: the service and the bridge, the browsers with their
// profiles, the extension gate and the setup release. A browser gets the extension once its store page was opened
// for it. Kept in session storage, so that a page reload finds the same device.
import { webAddresses } from "../config";
import { browserStorePage } from "../features/extensionSetup/storePages";
import type { BrowserStatus, ProtectionHealth } from "../domain/service";
import { StoredModel } from "./storedModel";

export interface FakeBrowserProfile {
  dir: string;
  name: string;
  extension?: boolean;
}

export interface FakeBrowser {
  exe: string;
  name: string;
  /** What the service reports for the browser; absent when the service has not heard of it. */
  serviceStatus?: string | null;
  /** The browser's profiles; null when they cannot be read. */
  profiles?: FakeBrowserProfile[] | null;
  /** The enforcer minimises the browser's windows because its extension is missing. */
  gated?: boolean;
}

export interface FakeHealthSetup {
  service?: boolean;
  bridge?: boolean;
  /** Whether a heal can start the service; false keeps every heal failing until `letServiceBack`. */
  serviceStartable?: boolean;
  browsers?: FakeBrowser[];
  /** The browser that the system's URL opener starts; the first browser when absent. */
  defaultBrowser?: string;
  /** How long after its store page opened the extension arrives in the profile. */
  installDelayMs?: number;
}

interface ModelProfile extends FakeBrowserProfile {
  installAt?: number;
}

interface ModelBrowser {
  exe: string;
  name: string;
  serviceStatus: string | null;
  profiles: ModelProfile[] | null;
  gated: boolean;
  releasedUntil: number | null;
  /** For a browser without readable profiles: when the extension arrives. */
  installAt?: number;
}

interface ModelState {
  service: boolean;
  bridge: boolean;
  serviceStartable: boolean;
  browsers: ModelBrowser[];
  defaultBrowser: string | null;
  installDelayMs: number;
}

export interface OpenedPage {
  exe: string;
  url: string;
  profile: string | null;
  by: "browser" | "opener";
}

const STORAGE_KEY = "vantoro-fake-health";
export const RELEASE_MS = 90_000;
const SUPPORTED = ["chrome.exe", "msedge.exe", "brave.exe", "firefox.exe"];

function allowedRoots(): string[] {
  const pages = [webAddresses.chromeExtension, webAddresses.firefoxExtension, webAddresses.website];
  return pages.filter(Boolean).map((page) => `${new URL(page).origin}/`);
}

const normalised = (exe: unknown) =>
  String(exe ?? "")
    .trim()
    .toLowerCase();

/** The desktop app's status of one browser, from what the service says, its profiles, the gate and the release. */
function statusOf(browser: ModelBrowser, serviceStatus: string | null, now: number): string {
  const released = browser.releasedUntil !== null && browser.releasedUntil > now;
  const service = serviceStatus === "blocked" && (browser.gated || released) ? null : serviceStatus;
  if (service === "blocked") return "blocked";
  if (browser.profiles !== null && browser.profiles.length > 0) {
    if (browser.profiles.some((p) => !p.extension)) return "not_setup";
    if (service === "gap" || service === "protected") return service;
    return "idle";
  }
  if (service === null) return "not_setup";
  return service;
}

export class FakeHealth extends StoredModel<ModelState> {
  /** Every store page opened, in order (not kept across a reload). */
  openedPages: OpenedPage[] = [];

  constructor() {
    super(STORAGE_KEY, "health model");
  }

  /** Switches the model on: with the state of an earlier load of this page, else from the setup. */
  enable(setup: FakeHealthSetup = {}): void {
    this.load(() => FakeHealth.fromSetup(setup));
  }

  override disable(): void {
    super.disable();
    this.openedPages = [];
  }

  handles(command: string): boolean {
    return (
      this.enabled &&
      ["get_protection_health", "heal_protection", "open_url_in_browser", "release_browser_for_setup"].includes(command)
    );
  }

  answer(command: string, args: Record<string, unknown>): unknown {
    switch (command) {
      case "get_protection_health":
        return this.health();
      case "heal_protection":
        return this.heal();
      case "open_url_in_browser":
        return this.openInBrowser(args);
      default:
        return this.release(args);
    }
  }

  /** The record `get_protection_health` answers now. */
  health(now: number = Date.now()): ProtectionHealth {
    const state = this.settle(now);
    const reported = (b: ModelBrowser) => (state.service ? b.serviceStatus : null);
    const statuses = state.browsers.map(reported);
    const extension = statuses.includes("gap") ? "gap" : statuses.includes("protected") ? "active" : "unknown";
    return {
      service: state.service,
      bridge: state.bridge,
      extension,
      browsers: state.browsers.map((b): BrowserStatus => {
        const released = b.releasedUntil !== null && b.releasedUntil > now;
        return {
          exe: b.exe,
          name: b.name,
          status: statusOf(b, reported(b), now),
          missingProfiles: (b.profiles ?? []).filter((p) => !p.extension).map(({ dir, name }) => ({ dir, name })),
          profileCount: b.profiles?.length ?? 0,
          gated: b.gated,
          releasedUntil: released ? b.releasedUntil : null,
        };
      }),
    };
  }

  /** The system's URL opener opened ADDRESS: in the default browser, which may be its store page. */
  urlOpened(url: string): void {
    if (!this.state) return;
    const exe = this.state.defaultBrowser ?? this.state.browsers[0]?.exe;
    const browser = this.state.browsers.find((b) => b.exe === exe);
    if (browser) this.pageOpened(browser, url, null, "opener");
  }

  /** Changes the service, the bridge or whether a heal can start the service. */
  update(change: Pick<FakeHealthSetup, "service" | "bridge" | "serviceStartable">): void {
    Object.assign(this.require(), change);
    this.save();
  }

  /** From now on a heal starts the service and registers the bridge again. */
  letServiceBack(): void {
    this.update({ serviceStartable: true });
  }

  /** Changes one browser as a test needs it (a gate, a gap, a new profile). */
  setBrowser(exe: string, change: Partial<FakeBrowser>): void {
    const browser = this.browser(exe);
    if (change.profiles !== undefined) browser.profiles = change.profiles?.map((p) => ({ ...p })) ?? null;
    if (change.serviceStatus !== undefined) browser.serviceStatus = change.serviceStatus;
    if (change.gated !== undefined) browser.gated = change.gated;
    if (change.name !== undefined) browser.name = change.name;
    this.save();
  }

  /** The extension arrives in a profile of the browser (the first missing one when DIR is absent) at once. */
  installExtension(exe: string, dir?: string): void {
    this.install(this.browser(exe), dir ?? null, Date.now());
    this.save();
  }

  private static fromSetup(setup: FakeHealthSetup): ModelState {
    return {
      service: setup.service ?? true,
      bridge: setup.bridge ?? true,
      serviceStartable: setup.serviceStartable ?? true,
      browsers: (setup.browsers ?? []).map((b) => ({
        exe: normalised(b.exe),
        name: b.name,
        serviceStatus: b.serviceStatus ?? null,
        profiles:
          b.profiles === null ? null : (b.profiles ?? []).map((p) => ({ ...p, extension: p.extension ?? false })),
        gated: b.gated ?? false,
        releasedUntil: null,
      })),
      defaultBrowser: setup.defaultBrowser ? normalised(setup.defaultBrowser) : null,
      installDelayMs: setup.installDelayMs ?? 0,
    };
  }

  private heal(): ProtectionHealth {
    const state = this.require();
    if (!state.service && state.serviceStartable) state.service = true;
    if (state.service) state.bridge = true;
    this.save();
    return this.health();
  }

  private openInBrowser(args: Record<string, unknown>): void {
    const exe = normalised(args.exe);
    const url = String(args.url ?? "");
    if (!SUPPORTED.includes(exe)) throw `Nicht unterstützter Browser: ${String(args.exe ?? "")}`;
    if (!allowedRoots().some((root) => url.startsWith(root))) throw `Nicht erlaubte URL: ${url}`;
    const browser = this.require().browsers.find((b) => b.exe === exe);
    if (!browser) throw `Browser-Pfad für ${exe} nicht gefunden`;
    const profile = typeof args.profile === "string" && exe !== "firefox.exe" ? args.profile : null;
    if (profile !== null && !(browser.profiles ?? []).some((p) => p.dir === profile)) {
      throw `Unbekanntes Profil: ${profile}`;
    }
    this.pageOpened(browser, url, profile, "browser");
  }

  private pageOpened(browser: ModelBrowser, url: string, profile: string | null, by: OpenedPage["by"]): void {
    this.openedPages.push({ exe: browser.exe, url, profile, by });
    if (url !== browserStorePage(browser.exe).url) return;
    this.install(browser, profile, Date.now() + this.require().installDelayMs);
    this.save();
  }

  private release(args: Record<string, unknown>): number {
    const exe = normalised(args.exe);
    const now = Date.now();
    const browser = this.require().browsers.find((b) => b.exe === exe);
    const running = browser?.releasedUntil != null && browser.releasedUntil > now;
    if (!browser || !(browser.gated || running)) throw `${exe} ist nicht gesperrt`;
    browser.releasedUntil = now + RELEASE_MS;
    this.save();
    return browser.releasedUntil;
  }

  /** Without a profile, the browser opens in the profile that still lacks the extension (its last used one). */
  private install(browser: ModelBrowser, dir: string | null, at: number): void {
    if (browser.profiles === null || browser.profiles.length === 0) {
      browser.installAt ??= at;
      return;
    }
    const target = browser.profiles.find((p) => (dir === null ? !p.extension : p.dir === dir));
    if (target && !target.extension) target.installAt ??= at;
  }

  /** Extensions whose time came arrive; a browser with them everywhere is no longer gated and reports itself. */
  private settle(now: number): ModelState {
    const state = this.require();
    for (const browser of state.browsers) {
      let arrived = false;
      for (const profile of browser.profiles ?? []) {
        if (profile.installAt !== undefined && profile.installAt <= now) {
          profile.extension = true;
          delete profile.installAt;
          arrived = true;
        }
      }
      if (browser.installAt !== undefined && browser.installAt <= now) {
        delete browser.installAt;
        arrived = true;
      }
      if (arrived && !(browser.profiles ?? []).some((p) => !p.extension)) {
        browser.gated = false;
        browser.serviceStatus = "protected";
      }
    }
    this.save();
    return state;
  }

  private browser(exe: string): ModelBrowser {
    const browser = this.require().browsers.find((b) => b.exe === normalised(exe));
    if (!browser) throw new Error(`The fake health model has no browser ${exe}.`);
    return browser;
  }
}
