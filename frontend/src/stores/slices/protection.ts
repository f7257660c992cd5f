// Protection health. PLACEHOLDER: the protection work replaces these actions with the derived
// overall state, the heal counter and the device-setup report.
import type { ProtectionHealth } from "../../domain/service";
import type { ProtectionState } from "../../domain/types";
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

const UNREACHABLE: ProtectionHealth = { service: false, bridge: false, extension: "unknown", browsers: [] };

export const createProtectionSlice: SliceCreator<ProtectionActions> = (set, get) => {
  const store = (record: ProtectionHealth): ProtectionState => {
    const next = { ...record, overall: get().protectionHealth.overall, lastChecked: Date.now() };
    set({ protectionHealth: next });
    return next;
  };
  return {
    checkProtectionHealth: async () => {
      try {
        return store(await invoke("get_protection_health"));
      } catch (error) {
        uiLog(`[protection] checkProtectionHealth failed: ${errorText(error)}`);
        return store(UNREACHABLE);
      }
    },
    healProtection: async () => {
      uiLog("[protection] healing...");
      try {
        return store(await invoke("heal_protection"));
      } catch (error) {
        uiLog(`[protection] heal_protection failed: ${errorText(error)}`);
        return get().protectionHealth;
      }
    },
  };
};
