// The view's "now", refreshed every minute while the view is shown.
import { useEffect, useState } from "react";

export const CLOCK_PERIOD_MS = 60_000;

export function useMinuteClock(periodMs = CLOCK_PERIOD_MS): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), periodMs);
    return () => clearInterval(timer);
  }, [periodMs]);
  return now;
}
