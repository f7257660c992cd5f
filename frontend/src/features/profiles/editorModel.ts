// The profile editor's working copy, its change rule, and the picker's groups and selections.
import type { DetectedApp } from "../../domain/service";
import type { FocusProfile, Mode } from "../../domain/types";
import {
  CATALOG_APPS,
  GENERIC_APP_ICON,
  catalogAppForExe,
  catalogGroups,
  compareNames,
  isCatalogExe,
  type CatalogApp,
  type CatalogIconName,
} from "./catalog";
import { profileColorKey, type ProfileColorKey } from "./colors";
import { containsExe, normalizeExe, removeExes, uniqueExes } from "./exeNames";
import { installedExes } from "./displayApps";
import type { WebsitePreset } from "./websitePresets";

export interface WorkingCopy {
  name: string;
  description: string;
  color: ProfileColorKey;
  appMode: Mode;
  appExceptions: string[];
  webMode: Mode;
  webAllowed: string[];
  webBlocked: string[];
}

export function workingCopyOf(profile: FocusProfile | undefined): WorkingCopy {
  if (!profile) {
    return {
      name: "",
      description: "",
      color: "blue",
      appMode: "blocklist",
      appExceptions: [],
      webMode: "blocklist",
      webAllowed: [],
      webBlocked: [],
    };
  }
  return {
    name: profile.name ?? "",
    description: profile.description ?? "",
    color: profileColorKey(profile.color),
    appMode: profile.appMode ?? "allowlist",
    appExceptions: uniqueExes(profile.appExceptions ?? []),
    webMode: profile.webMode ?? "blocklist",
    webAllowed: [...(profile.webAllowed ?? [])],
    webBlocked: [...(profile.webBlocked ?? [])],
  };
}

const sameSet = (a: readonly string[], b: readonly string[]) => {
  const left = new Set(a);
  const right = new Set(b);
  return left.size === right.size && [...left].every((entry) => right.has(entry));
};

/** Whether the working copy differs from the saved one in anything that would be saved. */
export function isDirty(saved: WorkingCopy, working: WorkingCopy): boolean {
  return (
    saved.name.trim() !== working.name.trim() ||
    saved.description.trim() !== working.description.trim() ||
    saved.color !== working.color ||
    saved.appMode !== working.appMode ||
    saved.webMode !== working.webMode ||
    !sameSet(saved.appExceptions, working.appExceptions) ||
    !sameSet(saved.webAllowed, working.webAllowed) ||
    !sameSet(saved.webBlocked, working.webBlocked)
  );
}

/** The record to store: the stored profile (or a new one) with what the editor changes. */
export function savedRecord(stored: FocusProfile | undefined, newId: string, working: WorkingCopy): FocusProfile {
  return {
    ...(stored ?? { id: newId, iconName: "Shield" }),
    name: working.name.trim(),
    description: working.description.trim(),
    color: working.color,
    appMode: working.appMode,
    appExceptions: working.appExceptions,
    webMode: working.webMode,
    webAllowed: working.webAllowed,
    webBlocked: working.webBlocked,
  } as FocusProfile;
}

export function hasBrowser(exes: readonly string[]): boolean {
  return exes.some((exe) => catalogAppForExe(exe)?.category === "browser");
}

// The program picker.

export interface PickerApp {
  id: string;
  name: string;
  icon: CatalogIconName;
  exes: string[];
  iconSource?: string;
}

export interface PickerGroup {
  id: string;
  name: string;
  icon: CatalogIconName;
  apps: PickerApp[];
}

export const MORE_PROGRAMS = "Weitere Programme";
export const NOT_ON_DEVICE = "Nicht auf diesem Gerät";

function iconSourceOf(exes: readonly string[], detectedApps: readonly DetectedApp[]): string | undefined {
  for (const exe of exes) {
    const found = detectedApps.find((app) => app.exe.toLowerCase() === exe && app.icon_source);
    if (found) return found.icon_source;
  }
  return undefined;
}

function pickerApp(app: CatalogApp, installed: ReadonlySet<string>, detectedApps: readonly DetectedApp[]): PickerApp {
  const iconSource = iconSourceOf(
    app.exes.filter((exe) => installed.has(exe)),
    detectedApps,
  );
  return { id: app.id, name: app.name, icon: app.icon, exes: app.exes, ...(iconSource ? { iconSource } : {}) };
}

const byName = (a: { name: string }, b: { name: string }) => compareNames(a.name, b.name);

/**
 * The picker's groups: installed catalog apps by category, installed programs outside the catalog, and catalog apps
 * the lists name that this device does not have.
 */
export function pickerGroups(
  detectedApps: readonly DetectedApp[],
  savedExes: readonly string[],
  workingExes: readonly string[],
): PickerGroup[] {
  const installed = installedExes(detectedApps);
  const isInstalled = (app: CatalogApp) => app.exes.some((exe) => installed.has(exe));
  const groups: PickerGroup[] = catalogGroups(CATALOG_APPS.filter(isInstalled)).map((group) => ({
    ...group,
    apps: group.apps.map((app) => pickerApp(app, installed, detectedApps)),
  }));

  const more = new Map<string, PickerApp>();
  for (const detected of detectedApps) {
    const exe = normalizeExe(detected.exe);
    if (exe === "" || isCatalogExe(exe) || more.has(exe)) continue;
    const iconSource = detected.icon_source;
    more.set(exe, {
      id: exe,
      name: detected.name,
      icon: GENERIC_APP_ICON,
      exes: [exe],
      ...(iconSource ? { iconSource } : {}),
    });
  }
  if (more.size > 0) {
    groups.push({ id: "more", name: MORE_PROGRAMS, icon: GENERIC_APP_ICON, apps: [...more.values()].sort(byName) });
  }

  const missing = new Map<string, PickerApp>();
  for (const exe of [...savedExes, ...workingExes]) {
    const app = catalogAppForExe(exe);
    if (app && !isInstalled(app)) missing.set(app.id, pickerApp(app, installed, detectedApps));
  }
  if (missing.size > 0) {
    groups.push({
      id: "missing",
      name: NOT_ON_DEVICE,
      icon: GENERIC_APP_ICON,
      apps: [...missing.values()].sort(byName),
    });
  }
  return groups;
}

/** The working copy's entries that neither the catalog nor the scan knows. */
export function customExes(exes: readonly string[], detectedApps: readonly DetectedApp[]): string[] {
  const installed = installedExes(detectedApps);
  return exes.filter((exe) => !isCatalogExe(exe) && !installed.has(normalizeExe(exe)));
}

/** Groups whose name holds the query stay whole; otherwise only apps whose name or executable holds it. */
export function filterPickerGroups(groups: readonly PickerGroup[], query: string): PickerGroup[] {
  if (query === "") return [...groups];
  return groups
    .map((group) =>
      group.name.toLowerCase().includes(query)
        ? group
        : {
            ...group,
            apps: group.apps.filter(
              (app) => app.name.toLowerCase().includes(query) || app.exes.some((exe) => exe.includes(query)),
            ),
          },
    )
    .filter((group) => group.apps.length > 0);
}

export const appSelected = (list: readonly string[], app: PickerApp) => app.exes.some((exe) => containsExe(list, exe));

export function toggleApp(list: readonly string[], app: PickerApp): string[] {
  return appSelected(list, app) ? removeExes(list, app.exes) : [...list, ...app.exes];
}

/** A group that is wholly selected is emptied; otherwise all its apps go (again) to the end of the list. */
export function toggleAppGroup(list: readonly string[], group: PickerGroup): string[] {
  const exes = group.apps.flatMap((app) => app.exes);
  const rest = removeExes(list, exes);
  return group.apps.every((app) => appSelected(list, app)) ? rest : [...rest, ...exes];
}

// Website presets.

export function filterPresets(presets: readonly WebsitePreset[], query: string): WebsitePreset[] {
  if (query === "") return [...presets];
  return presets
    .map((preset) =>
      preset.name.toLowerCase().includes(query)
        ? preset
        : { ...preset, domains: preset.domains.filter((domain) => domain.includes(query)) },
    )
    .filter((preset) => preset.domains.length > 0);
}

export function toggleDomain(list: readonly string[], domain: string): string[] {
  return list.includes(domain) ? list.filter((d) => d !== domain) : [...list, domain];
}

/** A preset wholly in the list is taken out; otherwise its missing domains are added. */
export function togglePreset(list: readonly string[], domains: readonly string[]): string[] {
  if (domains.every((domain) => list.includes(domain))) return list.filter((d) => !domains.includes(d));
  return [...list, ...domains.filter((domain) => !list.includes(domain))];
}

/** The list's domains that none of the rule's presets offers. */
export function customDomains(list: readonly string[], presets: readonly WebsitePreset[]): string[] {
  const offered = new Set(presets.flatMap((preset) => preset.domains));
  return list.filter((domain) => !offered.has(domain));
}
