// Icons of installed programs, asked of the desktop app once per source and kept for the page's life.
import { useEffect, useSyncExternalStore } from "react";
import type { LucideProps } from "lucide-react";
import { invoke } from "../../native/native";
import type { CatalogIconName } from "./catalog";
import { CatalogIcon } from "./icons";

type IconFetch = (sources: string[]) => Promise<Record<string, string> | null>;

// A source the desktop app had no icon for; it is not asked for again.
const NO_ICON = null;

export class AppIconCache {
  private icons = new Map<string, string | typeof NO_ICON>();
  private asking = new Set<string>();
  private listeners = new Set<() => void>();
  private revision = 0;

  constructor(private readonly fetchIcons: IconFetch) {}

  /** The stored data URL of a source, if any. */
  icon(source: string | undefined): string | undefined {
    return source === undefined ? undefined : (this.icons.get(source) ?? undefined);
  }

  /** Asks, in one call, for the sources that are neither stored nor asked for; a failure stores nothing. */
  async request(sources: readonly string[]): Promise<void> {
    const missing = [...new Set(sources)].filter((s) => s !== "" && !this.icons.has(s) && !this.asking.has(s));
    if (missing.length === 0) return;
    for (const source of missing) this.asking.add(source);
    try {
      const reply = (await this.fetchIcons(missing)) ?? {};
      for (const source of missing) {
        const url = reply[source];
        this.icons.set(source, typeof url === "string" ? url : NO_ICON);
      }
      this.revision += 1;
      for (const listener of this.listeners) listener();
    } catch (error) {
      console.error("Failed to load app icons:", error);
    } finally {
      for (const source of missing) this.asking.delete(source);
    }
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getRevision = (): number => this.revision;
}

export const appIconCache = new AppIconCache((sources) => invoke("get_app_icons", { sources }));

/** Keeps the icons of these sources coming; redraws when they arrive. */
export function useAppIcons(sources: readonly (string | undefined)[], cache: AppIconCache = appIconCache) {
  const needed = [...new Set(sources.filter((s): s is string => !!s))].sort().join("\n");
  useEffect(() => {
    if (needed !== "") void cache.request(needed.split("\n"));
  }, [needed, cache]);
  useSyncExternalStore(cache.subscribe, cache.getRevision);
  return cache;
}

/** A program's own icon when one is known, else its catalog icon or the generic one. */
export function AppImage({
  icon,
  iconSource,
  cache = appIconCache,
  ...props
}: LucideProps & { icon: CatalogIconName; iconSource?: string; cache?: AppIconCache }) {
  const url = cache.icon(iconSource);
  const size = props.size ?? 20;
  if (url) return <img src={url} alt="" width={Number(size)} height={Number(size)} className={props.className} />;
  return <CatalogIcon {...props} name={icon} />;
}
