// Extension setup dialog flags. PLACEHOLDER for the setup flow itself (closing reports come with it).
import { track } from "../../analytics/analytics";
import { AnalyticsEvent } from "../../analytics/events";
import type { SliceCreator, SliceReset } from "../types";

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

// The browser extension is set up per device, so the dialog's state outlives an account.
export const resetExtensionSetup: SliceReset<ExtensionSetupState> = (state) => ({
  extSetupOpen: state.extSetupOpen,
  extSetupDismissed: state.extSetupDismissed,
  extSetupAuto: state.extSetupAuto,
});

export const createExtensionSetupSlice: SliceCreator<ExtensionSetupActions> = (set, get) => ({
  openExtSetup: (automatic = false) => {
    if (!get().extSetupOpen) track(AnalyticsEvent.ExtensionSetupStarted);
    set({ extSetupOpen: true, extSetupAuto: automatic });
  },
  closeExtSetup: () => set({ extSetupOpen: false, extSetupDismissed: true }),
});
