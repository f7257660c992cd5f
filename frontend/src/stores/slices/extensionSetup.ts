// The extension-setup dialog: whether it is open, how it was opened, and whether it may still open by itself.
import { track } from "../../analytics/analytics";
import { AnalyticsEvent } from "../../analytics/events";
import { allBrowsersReady } from "../../features/protection/readiness";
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
  // Every closing counts as dismissed: the dialog does not open by itself again in this run.
  closeExtSetup: () => {
    const s = get();
    if (s.extSetupOpen) {
      const done = allBrowsersReady(s.protectionHealth.browsers);
      track(done ? AnalyticsEvent.ExtensionSetupCompleted : AnalyticsEvent.ExtensionSetupSkipped);
    }
    set({ extSetupOpen: false, extSetupDismissed: true });
  },
});
