// Whether the window shows the page: false while it is hidden in the tray or minimised.
import { useSyncExternalStore } from "react";

function subscribe(onChange: () => void): () => void {
  document.addEventListener("visibilitychange", onChange);
  return () => document.removeEventListener("visibilitychange", onChange);
}

const isShown = () => document.visibilityState === "visible";

export function usePageShown(): boolean {
  return useSyncExternalStore(subscribe, isShown, isShown);
}
