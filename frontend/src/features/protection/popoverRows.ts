// The rows of the protection popover: the service, the bridge and each browser (or the service's summary).
import type { ProtectionHealth } from "../../domain/service";

export type Tone = "good" | "warning" | "bad";

export interface StatusRow {
  label: string;
  /** Null: the row shows no status text. */
  text: string | null;
  tone: Tone;
}

export interface PopoverRows {
  /** The service and the bridge. */
  parts: StatusRow[];
  /** One row per browser under the sub-title "Browser-Schutz", or null without a browser. */
  browsers: StatusRow[] | null;
  /** Without a browser: the one row "Browser-Schutz" from the service's extension state. */
  summary: StatusRow | null;
}

const active = (label: string, on: boolean): StatusRow =>
  on ? { label, text: "Aktiv", tone: "good" } : { label, text: "Inaktiv", tone: "bad" };

function browserRow(name: string, status: string): StatusRow {
  if (status === "not_setup") return { label: name, text: "Fehlt", tone: "warning" };
  if (status === "gap") return { label: name, text: "Gestört", tone: "bad" };
  return { label: name, text: "Bereit", tone: "good" };
}

function summaryRow(extension: string): StatusRow {
  const label = "Browser-Schutz";
  if (extension === "active") return { label, text: "Bereit", tone: "good" };
  if (extension === "gap") return { label, text: "Ungeschützt", tone: "bad" };
  if (extension === "unknown") return { label, text: "Kein Browser", tone: "warning" };
  return { label, text: null, tone: "warning" };
}

export function popoverRows(health: ProtectionHealth): PopoverRows {
  const parts = [active("Schutzdienst", health.service), active("Browser-Bridge", health.bridge)];
  if (health.browsers.length === 0) return { parts, browsers: null, summary: summaryRow(health.extension) };
  return { parts, browsers: health.browsers.map((b) => browserRow(b.name, b.status)), summary: null };
}
