// The accepted invitation that stays on screen as the joining view until the lock screen is up: it fades out once
// the lock is there, goes after 15 s without one, and at once when an invitation is pending again.
import { useEffect, useRef, useState } from "react";
import type { ClassSession, FocusProfile } from "../../domain/types";
import { FADE_MS } from "./InvitationOverlay";

export const HOLD_WITHOUT_LOCK_MS = 15_000;

export interface AcceptHold {
  invitation: ClassSession;
  profile: FocusProfile | null;
  leaving: boolean;
}

export function useAcceptHold(pendingInvite: ClassSession | null, isLocked: boolean) {
  const [hold, setHold] = useState<AcceptHold | null>(null);

  // Only an invitation that is pending again ends the hold; the accepted one leaves the store as the hold begins.
  const wasPending = useRef(pendingInvite !== null);
  useEffect(() => {
    if (pendingInvite !== null && !wasPending.current) setHold(null);
    wasPending.current = pendingInvite !== null;
  }, [pendingInvite]);

  useEffect(() => {
    if (hold && !hold.leaving && isLocked && pendingInvite === null) setHold({ ...hold, leaving: true });
  }, [hold, isLocked, pendingInvite]);

  const leaving = hold?.leaving ?? false;
  const holding = hold !== null;
  useEffect(() => {
    if (!holding) return;
    const timer = setTimeout(() => setHold(null), leaving ? FADE_MS : HOLD_WITHOUT_LOCK_MS);
    return () => clearTimeout(timer);
  }, [holding, leaving]);

  const begin = (invitation: ClassSession, profile: FocusProfile | null) => {
    wasPending.current = false;
    setHold({ invitation, profile, leaving: false });
  };
  return { hold, begin };
}
