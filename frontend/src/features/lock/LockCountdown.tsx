// The time left and its ring: the one part of the lock screen that changes every second. A tick writes the two
// changes straight into the page: a render for every second cost the page more than painting them, and the time is
// replaced as a whole text, since a text changed in place kept the web view drawing frames for a while after each tick.
import { useLayoutEffect, useRef } from "react";
import { useAppStore } from "../../stores/appStore";
import { ProgressRing, ringDashOffset } from "./ProgressRing";
import { formatTimeLeft, ringShare } from "./timeFormat";

export function LockCountdown({ totalSeconds }: { totalSeconds: number }) {
  const time = useRef<HTMLSpanElement>(null);
  const ring = useRef<SVGCircleElement>(null);

  // Before the first paint, so that the screen never shows an empty time.
  useLayoutEffect(() => {
    const draw = () => {
      // Hidden in the tray nothing is drawn: the time is drawn again once the window is shown.
      if (document.visibilityState !== "visible" || !time.current || !ring.current) return;
      const timeLeft = useAppStore.getState().timeLeft;
      const share = ringShare(timeLeft, totalSeconds);
      time.current.textContent = formatTimeLeft(timeLeft);
      ring.current.setAttribute("data-share", share.toFixed(4));
      ring.current.setAttribute("stroke-dashoffset", String(ringDashOffset(share)));
    };
    draw();
    const stop = useAppStore.subscribe((state, previous) => {
      if (state.timeLeft !== previous.timeLeft) draw();
    });
    document.addEventListener("visibilitychange", draw);
    return () => {
      stop();
      document.removeEventListener("visibilitychange", draw);
    };
  }, [totalSeconds]);

  // The time's text belongs to the effect alone; the ring's first share is drawn here and then moved by the effect.
  const share = ringShare(useAppStore.getState().timeLeft, totalSeconds);
  return (
    <ProgressRing share={share} totalSeconds={totalSeconds} circleRef={ring}>
      <span ref={time} data-testid="time-left" className="text-5xl font-bold tabular-nums" />
      <span className="mt-1 text-sm text-white/60">verbleibend</span>
    </ProgressRing>
  );
}
