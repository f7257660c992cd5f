// Checks the catalog file once at load; a fault is reported to the console and the catalog is used anyway.
import { CATALOG_ICON_NAMES, CATALOG_TINTS, RAW_CATALOG, type CatalogData } from "./catalog";
import { normalizeExe } from "./exeNames";

const ICONS: ReadonlySet<string> = new Set(CATALOG_ICON_NAMES);
const TINTS: ReadonlySet<string> = new Set(CATALOG_TINTS);

const quoted = (value: unknown) => `"${value === undefined || value === null ? "" : String(value)}"`;

/** The catalog's faults, categories first, then each app with its variants. */
export function checkAppCatalog(data: CatalogData = RAW_CATALOG): string[] {
  const messages: string[] = [];
  const categories = Array.isArray(data.categories) ? data.categories : [];
  const apps = Array.isArray(data.apps) ? data.apps : [];

  for (const category of categories) {
    const c = `Kategorie ${quoted(category.id)}`;
    if (!ICONS.has(category.icon)) messages.push(`${c}: unbekanntes Icon ${quoted(category.icon)}`);
    if (!category.label) messages.push(`${c}: kein Label`);
  }

  const categoryIds = new Set(categories.map((category) => category.id));
  const seenIds = new Set<string>();
  const exeOwner = new Map<string, string>();
  for (const app of apps) {
    const p = `App ${quoted(app.id)}`;
    if (!app.id || !app.name) messages.push(`${p}: id oder name fehlt`);
    if (seenIds.has(app.id)) messages.push(`${p}: id doppelt vergeben`);
    seenIds.add(app.id);
    if (!categoryIds.has(app.category)) messages.push(`${p}: unbekannte Kategorie ${quoted(app.category)}`);
    if (!ICONS.has(app.icon)) messages.push(`${p}: unbekanntes Icon ${quoted(app.icon)}`);
    if (!TINTS.has(app.tint)) messages.push(`${p}: unbekannter Farbton ${quoted(app.tint)}`);
    if (!app.priority) messages.push(`${p}: keine priority`);
    const variants = Array.isArray(app.variants) ? app.variants : [];
    if (variants.length === 0) messages.push(`${p}: keine Varianten`);
    const claimed = new Set<string>();
    for (const variant of variants) {
      const exe = String(variant?.exe ?? "");
      if (normalizeExe(exe) !== exe) messages.push(`${p}: exe nicht kanonisch ${quoted(exe)}`);
      if (!exe.endsWith(".exe")) messages.push(`${p}: ${quoted(exe)} ist keine exe`);
      const key = normalizeExe(exe);
      const owner = exeOwner.get(key);
      if (owner !== undefined) messages.push(`${p}: exe ${quoted(exe)} gehört schon zu ${quoted(owner)}`);
      else claimed.add(key);
      if (variant?.office && !variant.name) messages.push(`${p}: office-Variante ${quoted(exe)} ohne name`);
    }
    for (const key of claimed) exeOwner.set(key, app.id);
  }
  return messages;
}

/** Writes the catalog's faults as one console error; nothing when there are none. */
export function reportAppCatalog(messages: readonly string[] = checkAppCatalog()): void {
  if (messages.length === 0) return;
  console.error("app-catalog.json ist fehlerhaft:" + messages.map((message) => `\n- ${message}`).join(""));
}
