// The online state for screens, and whether the student can act on the backend right now.
import { useSyncExternalStore } from "react";
import { useAuthStore } from "../stores/authStore";
import { isOnline, subscribeOnline } from "../backend/client";

export function useOnline(): boolean {
  return useSyncExternalStore(subscribeOnline, isOnline, isOnline);
}

export function canActOnline(): boolean {
  return isOnline() && useAuthStore.getState().session !== null;
}

export function useCanActOnline(): boolean {
  const online = useOnline();
  const hasSession = useAuthStore((s) => s.session !== null);
  return online && hasSession;
}
