// Extension setup dialog flags. PLACEHOLDER for the setup flow itself (closing reports come with it).
import { track } from "../../analytics/analytics";
import { AnalyticsEvent } from "../../analytics/events";
import type { SliceCreator } from "../types";

export interface ExtensionSetupState {
  extSetupOpen: boolean;
  extSetupDismissed: boolean;
  extSetupAuto: boolean;
}

export interface ExtensionSetupActions {
  openExtSetup: (automatic?: boolean) => void;
  closeExtSetup: () => void;
}

export const extensionSetupInitial = (): ExtensionSetupState => ({
  extSetupOpen: false,
  extSetupDismissed: false,
  extSetupAuto: false,
});

export const createExtensionSetupSlice: SliceCreator<ExtensionSetupActions> = (set, get) => ({
  openExtSetup: (automatic = false) => {
    if (!get().extSetupOpen) track(AnalyticsEvent.ExtensionSetupStarted);
    set({ extSetupOpen: true, extSetupAuto: automatic });
  },
  closeExtSetup: () => set({ extSetupOpen: false, extSetupDismissed: true }),
});
