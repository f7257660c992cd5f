// A student's profile for store and screen tests: "Lernen", blue, blocking nothing.
import type { FocusProfile } from "../domain/types";

export function focusProfile(changes: Partial<FocusProfile> = {}): FocusProfile {
  return {
    id: "p1",
    name: "Lernen",
    description: "",
    color: "blue",
    iconName: "Shield",
    appMode: "blocklist",
    appExceptions: [],
    webMode: "blocklist",
    webAllowed: [],
    webBlocked: [],
    ...changes,
  };
}
