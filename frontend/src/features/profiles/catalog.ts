// The built-in app catalog: eleven categories and the apps a profile can name, with lookups by executable.
import catalogData from "./data/app-catalog.json";
import { normalizeExe } from "./exeNames";

/** Icon names the catalog may use; any other name shows the generic "AppWindow". */
export const CATALOG_ICON_NAMES = [
  "AppWindow",
  "Bot",
  "Box",
  "BookOpen",
  "Calculator",
  "Camera",
  "Chrome",
  "Clapperboard",
  "Code",
  "FileText",
  "Figma",
  "Film",
  "Gamepad2",
  "Globe",
  "Headphones",
  "Image",
  "ListTodo",
  "Mail",
  "MessageSquare",
  "Mic2",
  "Music",
  "Palette",
  "PenTool",
  "Presentation",
  "Scissors",
  "Send",
  "Shield",
  "Smartphone",
  "Table",
  "Terminal",
  "Wrench",
] as const;

export type CatalogIconName = (typeof CATALOG_ICON_NAMES)[number];
export const GENERIC_APP_ICON: CatalogIconName = "AppWindow";

export const CATALOG_TINTS = [
  "amber",
  "blue",
  "cyan",
  "emerald",
  "indigo",
  "lime",
  "orange",
  "purple",
  "rose",
  "sky",
  "slate",
  "teal",
  "violet",
  "yellow",
] as const;

export interface AppCategory {
  id: string;
  label: string;
  icon: string;
}

export interface CatalogVariant {
  exe: string;
  name?: string;
  office?: boolean;
}

/** One app as the catalog file stores it. */
export interface CatalogEntry {
  id: string;
  name: string;
  category: string;
  priority: number;
  icon: string;
  tint: string;
  variants: CatalogVariant[];
}

export interface CatalogData {
  categories: AppCategory[];
  apps: CatalogEntry[];
}

/** One app as the screens use it. */
export interface CatalogApp extends Omit<CatalogEntry, "icon"> {
  icon: CatalogIconName;
  /** The variants' executables, canonical, in variant order. */
  exes: string[];
}

export interface CatalogGroup {
  id: string;
  name: string;
  icon: CatalogIconName;
  apps: CatalogApp[];
}

export const RAW_CATALOG = catalogData as CatalogData;

const ICON_NAMES: ReadonlySet<string> = new Set(CATALOG_ICON_NAMES);

export function catalogIconName(name: unknown): CatalogIconName {
  return typeof name === "string" && ICON_NAMES.has(name) ? (name as CatalogIconName) : GENERIC_APP_ICON;
}

let germanCollator: Intl.Collator | undefined;

/** Compares names as a Swiss reader sorts them; the collator is made on first use, not at start-up. */
export function compareNames(a: string, b: string): number {
  germanCollator ??= new Intl.Collator("de-CH");
  return germanCollator.compare(a, b);
}

export interface Catalog {
  categories: readonly AppCategory[];
  apps: readonly CatalogApp[];
  byExe: ReadonlyMap<string, CatalogApp>;
}

/** The catalog as the screens use it. A faulty file is reported by the check and used all the same: nothing throws. */
export function buildCatalog(data: CatalogData): Catalog {
  const apps = data.apps.map((entry) => ({
    ...entry,
    icon: catalogIconName(entry.icon),
    exes: (Array.isArray(entry.variants) ? entry.variants : [])
      .map((variant) => normalizeExe(String(variant?.exe ?? "")))
      .filter((exe) => exe !== ""),
  }));
  const byExe = new Map<string, CatalogApp>();
  for (const app of apps) {
    for (const exe of app.exes) if (!byExe.has(exe)) byExe.set(exe, app);
  }
  return { categories: data.categories, apps, byExe };
}

const CATALOG = buildCatalog(RAW_CATALOG);
export const APP_CATEGORIES = CATALOG.categories;
export const CATALOG_APPS = CATALOG.apps;
const APP_BY_EXE = CATALOG.byExe;

export function catalogAppForExe(exe: string): CatalogApp | undefined {
  return APP_BY_EXE.get(normalizeExe(exe));
}

export function isCatalogExe(exe: string): boolean {
  return APP_BY_EXE.has(normalizeExe(exe));
}

export function categoryOf(id: string): AppCategory | undefined {
  return APP_CATEGORIES.find((category) => category.id === id);
}

/** Apps grouped by category in catalog order; within a group by priority, then by name. */
export function catalogGroups(apps: readonly CatalogApp[]): CatalogGroup[] {
  return APP_CATEGORIES.map((category) => ({
    id: category.id,
    name: category.label,
    icon: catalogIconName(category.icon),
    apps: apps
      .filter((app) => app.category === category.id)
      .sort((a, b) => a.priority - b.priority || compareNames(a.name, b.name)),
  })).filter((group) => group.apps.length > 0);
}

/** The executables of every app in these categories, in catalog order, each once. */
export function categoryExes(categoryIds: readonly string[]): string[] {
  const wanted = new Set(categoryIds);
  const exes = CATALOG_APPS.filter((app) => wanted.has(app.category)).flatMap((app) => app.exes);
  return [...new Set(exes)];
}
