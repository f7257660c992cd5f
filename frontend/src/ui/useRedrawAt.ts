// Draws a component again when the earliest of some moments to come has passed, for what changes with the clock
// alone (a release that runs out), without drawing it every second.
import { useEffect, useReducer } from "react";

// setTimeout takes at most this many milliseconds; a later moment is waited for in steps.
const LONGEST_WAIT_MS = 2 ** 31 - 1;

export function useRedrawAt(moments: readonly number[]): void {
  const [redraws, redraw] = useReducer((n: number) => n + 1, 0);
  const now = Date.now();
  const next = Math.min(...moments.filter((moment) => moment > now));
  // A wait cut short by the longest timeout draws once, which sets the next wait.
  useEffect(() => {
    if (!Number.isFinite(next)) return;
    const timer = setTimeout(redraw, Math.min(LONGEST_WAIT_MS, next - Date.now() + 1));
    return () => clearTimeout(timer);
  }, [next, redraws]);
}
