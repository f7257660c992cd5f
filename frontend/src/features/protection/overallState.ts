// One overall state of the device's protection, from the health record.
import type { ProtectionHealth } from "../../domain/service";
import type { ProtectionOverall } from "../../domain/types";

/** A pause between two checks longer than this counts as the device resuming (sleep, a suspended window). */
export const RESUME_GAP_MS = 30_000;
/** After a resume, a browser's "gap" reads "unknown" this long: its extension may not have reported yet. */
export const RESUME_GRACE_MS = 45_000;
/** From this many heals in a row that still miss the service or the bridge, the state is "degraded". */
export const HEALS_BEFORE_DEGRADED = 3;

export function deriveOverallState(
  record: ProtectionHealth,
  previous: ProtectionOverall,
  justResumed: boolean,
): ProtectionOverall {
  if (!record.service || !record.bridge) return previous === "degraded" ? "degraded" : "healing";
  if (record.browsers.some((b) => b.status === "gap")) return justResumed ? "unknown" : "degraded";
  if (record.browsers.some((b) => b.status === "not_setup")) return "attention";
  return "healthy";
}
