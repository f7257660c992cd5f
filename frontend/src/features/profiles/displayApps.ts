// Program lists as the screens show them: names, icons, groups, and which programs this device has.
import type { DetectedApp } from "../../domain/service";
import {
  APP_CATEGORIES,
  GENERIC_APP_ICON,
  catalogAppForExe,
  catalogIconName,
  compareNames,
  type CatalogApp,
  type CatalogIconName,
} from "./catalog";
import { normalizeExe } from "./exeNames";

export interface DisplayApp {
  /** The catalog app's id, or the executable name for a program outside the catalog. */
  id: string;
  name: string;
  icon: CatalogIconName;
  iconSource?: string;
}

export interface ListedApp extends DisplayApp {
  installed: boolean;
}

export interface DisplayAppGroup {
  id: string;
  name: string;
  icon: CatalogIconName;
  apps: DisplayApp[];
}

export const OTHER_GROUP_ID = "other";
export const OTHER_GROUP_NAME = "Andere Programme";

/** The executables of this device's scan, lower-cased; empty while no scan result is known. */
export function installedExes(detectedApps: readonly DetectedApp[]): Set<string> {
  return new Set(detectedApps.map((app) => app.exe.toLowerCase()));
}

function detectedFor(exe: string, detectedApps: readonly DetectedApp[]): DetectedApp | undefined {
  return detectedApps.find((app) => app.exe.toLowerCase() === exe);
}

export function exeDisplayName(exe: string, detectedApps: readonly DetectedApp[]): string {
  const canonical = normalizeExe(exe);
  const app = catalogAppForExe(canonical);
  if (app) return app.name;
  const detected = detectedFor(canonical, detectedApps);
  if (detected) return detected.name;
  const bare = canonical.endsWith(".exe") ? canonical.slice(0, -4) : canonical;
  return bare.charAt(0).toUpperCase() + bare.slice(1);
}

/** The number of distinct apps a program list names; the executables of one catalog app count once. */
export function countDistinctApps(exes: readonly string[]): number {
  const keys = new Set<string>();
  for (const entry of exes) {
    const exe = normalizeExe(entry);
    if (exe === "") continue;
    const app = catalogAppForExe(exe);
    keys.add(app ? `app:${app.id}` : `exe:${exe}`);
  }
  return keys.size;
}

interface ResolvedEntry {
  key: string;
  app: CatalogApp | undefined;
  installedExe: string | undefined;
  display: DisplayApp;
}

function resolveEntries(exes: readonly string[], detectedApps: readonly DetectedApp[]): ResolvedEntry[] {
  const installed = installedExes(detectedApps);
  const out: ResolvedEntry[] = [];
  for (const entry of exes) {
    const exe = normalizeExe(entry);
    if (exe === "") continue;
    const app = catalogAppForExe(exe);
    const installedExe = app ? app.exes.find((e) => installed.has(e)) : installed.has(exe) ? exe : undefined;
    const iconSource = installedExe ? detectedFor(installedExe, detectedApps)?.icon_source : undefined;
    const display: DisplayApp = {
      id: app ? app.id : exe,
      name: exeDisplayName(installedExe ?? exe, detectedApps),
      icon: app ? app.icon : GENERIC_APP_ICON,
      ...(iconSource ? { iconSource } : {}),
    };
    out.push({ key: display.id, app, installedExe, display });
  }
  return out;
}

const byName = (a: DisplayApp, b: DisplayApp) => compareNames(a.name, b.name);

/**
 * The programs of a list grouped by catalog category, then "Andere Programme". With a scan result, programs this
 * device lacks are left out.
 */
export function groupAppsForDisplay(exes: readonly string[], detectedApps: readonly DetectedApp[]): DisplayAppGroup[] {
  const scanned = detectedApps.length > 0;
  const groups = new Map<string, Map<string, DisplayApp>>();
  for (const entry of resolveEntries(exes, detectedApps)) {
    if (scanned && entry.installedExe === undefined) continue;
    const groupId = entry.app ? entry.app.category : OTHER_GROUP_ID;
    const group = groups.get(groupId) ?? new Map<string, DisplayApp>();
    groups.set(groupId, group);
    group.set(entry.key, entry.display);
  }
  const order = [
    ...APP_CATEGORIES.map((c) => ({ id: c.id, name: c.label, icon: catalogIconName(c.icon) })),
    { id: OTHER_GROUP_ID, name: OTHER_GROUP_NAME, icon: GENERIC_APP_ICON },
  ];
  return order
    .filter((group) => groups.has(group.id))
    .map((group) => ({ ...group, apps: [...groups.get(group.id)!.values()].sort(byName) }));
}

/** Every app of a list once, with whether this device has it; installed ones first. */
export function listAppsForDisplay(exes: readonly string[], detectedApps: readonly DetectedApp[]): ListedApp[] {
  const scanned = detectedApps.length > 0;
  const apps = new Map<string, ListedApp>();
  for (const entry of resolveEntries(exes, detectedApps)) {
    if (apps.has(entry.key)) continue;
    apps.set(entry.key, { ...entry.display, installed: !scanned || entry.installedExe !== undefined });
  }
  return [...apps.values()].sort((a, b) => Number(b.installed) - Number(a.installed) || byName(a, b));
}
