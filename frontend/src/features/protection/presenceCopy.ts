// What a class session's presence record carries of the device's protection: the states, never profiles or gates.
import type { ProtectionState } from "../../domain/types";

export interface PresenceProtection {
  service: boolean;
  bridge: boolean;
  extension: string;
  overall: string;
  browsers: { exe: string; name: string; status: string }[];
}

export function presenceProtection(health: ProtectionState): PresenceProtection {
  return {
    service: health.service,
    bridge: health.bridge,
    extension: health.extension,
    overall: health.overall,
    browsers: health.browsers.map(({ exe, name, status }) => ({ exe, name, status })),
  };
}
