// Protection health: the last record of the device's protection with its overall state, checks and heals.
import type { ProtectionHealth } from "../../domain/service";
import type { ProtectionOverall, ProtectionState } from "../../domain/types";
import { reportDeviceSetup } from "../../features/protection/deviceSetupReport";
import {
  HEALS_BEFORE_DEGRADED,
  RESUME_GAP_MS,
  RESUME_GRACE_MS,
  deriveOverallState,
} from "../../features/protection/overallState";
import { errorText, invoke, uiLog } from "../../native/native";
import type { SliceCreator, SliceReset } from "../types";

export interface ProtectionSliceState {
  protectionHealth: ProtectionState;
  _healFailureCount: number;
  _resumedAt: number | null;
}

export interface ProtectionActions {
  checkProtectionHealth: () => Promise<ProtectionState>;
  healProtection: () => Promise<ProtectionState>;
}

export const protectionInitial = (): ProtectionSliceState => ({
  protectionHealth: {
    service: false,
    bridge: false,
    extension: "unknown",
    browsers: [],
    overall: "unknown",
    lastChecked: null,
  },
  _healFailureCount: 0,
  _resumedAt: null,
});

// Protection health describes the device, so all of it outlives an account.
export const resetProtection: SliceReset<ProtectionSliceState> = (state) => ({
  protectionHealth: state.protectionHealth,
  _healFailureCount: state._healFailureCount,
  _resumedAt: state._resumedAt,
});

/** What a check or heal goes on with when the desktop app could not answer. */
const UNREACHABLE: ProtectionHealth = { service: false, bridge: false, extension: "unknown", browsers: [] };

export const createProtectionSlice: SliceCreator<ProtectionActions> = (set, get) => {
  const store = (record: ProtectionHealth, overall: ProtectionOverall, lastChecked: number): ProtectionState => {
    const { service, bridge, extension } = record;
    // The same browsers as before stay the same list, so that what shows them is not drawn again.
    const previous = get().protectionHealth.browsers;
    const browsers = JSON.stringify(previous) === JSON.stringify(record.browsers) ? previous : record.browsers;
    return { service, bridge, extension, browsers, overall, lastChecked };
  };
  const republishOnChange = (previous: ProtectionOverall, next: ProtectionOverall) => {
    if (next !== previous) void get().republishPresence();
  };

  return {
    checkProtectionHealth: async () => {
      const t = Date.now();
      const { lastChecked } = get().protectionHealth;
      if (lastChecked === null || t - lastChecked > RESUME_GAP_MS) set({ _resumedAt: t });
      const resumedAt = get()._resumedAt;
      const justResumed = resumedAt !== null && t - resumedAt < RESUME_GRACE_MS;

      let record: ProtectionHealth;
      try {
        record = await invoke("get_protection_health");
      } catch (error) {
        uiLog(`[protection] checkProtectionHealth failed: ${errorText(error)}`);
        const failed = store(UNREACHABLE, "healing", Date.now());
        set({ protectionHealth: failed });
        return failed;
      }

      const previous = get().protectionHealth.overall;
      const overall = deriveOverallState(record, previous, justResumed);
      const next = store(record, overall, t);
      set(overall === "healthy" ? { protectionHealth: next, _healFailureCount: 0 } : { protectionHealth: next });
      republishOnChange(previous, overall);
      void reportDeviceSetup(next.browsers);
      return next;
    },

    healProtection: async () => {
      const previous = get().protectionHealth.overall;
      set((s) => ({ protectionHealth: { ...s.protectionHealth, overall: "healing" } }));
      uiLog("[protection] healing...");

      let record: ProtectionHealth;
      try {
        record = await invoke("heal_protection");
      } catch (error) {
        uiLog(`[protection] heal_protection failed: ${errorText(error)}`);
        record = UNREACHABLE;
      }

      let overall = deriveOverallState(record, previous, false);
      const count = overall === "healthy" ? 0 : get()._healFailureCount + 1;
      if (overall === "healing" && count >= HEALS_BEFORE_DEGRADED) overall = "degraded";
      const next = store(record, overall, Date.now());
      set({ protectionHealth: next, _healFailureCount: count });
      republishOnChange(previous, overall);
      return next;
    },
  };
};
