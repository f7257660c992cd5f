// Keeps the health record fresh while a setup screen waits for an extension to arrive.
import { useEffect } from "react";
import { useAppStore } from "../../stores/appStore";

export const SETUP_RECHECK_MS = 2_500;

/** A hook: while `active` holds, checks the protection at once and then every 2.5 s. */
export function recheckWhileActive(active: boolean): void {
  useEffect(() => {
    if (!active) return;
    const check = () => void useAppStore.getState().checkProtectionHealth();
    check();
    const timer = setInterval(check, SETUP_RECHECK_MS);
    return () => clearInterval(timer);
  }, [active]);
}
