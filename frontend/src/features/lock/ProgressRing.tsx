// The ring around the remaining time; where it moves more than a pixel a second its share glides over the second
// between two ticks. The ring moves in whole-pixel steps: a long session moves it by less than a pixel a second,
// and a tick that leaves it where it stood repaints only the time, not the ring.
import { useId, type Ref } from "react";

const SIZE = 260;
const STROKE = 12;
const RADIUS = (SIZE - STROKE) / 2;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

/** Repaints per second that keep the glide smooth: one per pixel the ring moves, at least 1, at most 60. */
export function glideSteps(totalSeconds: number): number {
  if (totalSeconds <= 0) return 1;
  return Math.min(60, Math.max(1, Math.ceil(CIRCUMFERENCE / totalSeconds)));
}

/**
 * The glide between two ticks; none where the ring moves by less than a pixel a second, since a running transition
 * has the page work out the ring's style for every frame of that second, also where it only jumps at the end.
 */
export function glide(totalSeconds: number): string {
  const steps = glideSteps(totalSeconds);
  return steps > 1 ? `stroke-dashoffset 1s steps(${steps}, end)` : "none";
}

/** How far the ring's stroke is pulled back for a share, in whole pixels. */
export function ringDashOffset(share: number): number {
  return Math.round(CIRCUMFERENCE * (1 - share));
}

export function ProgressRing(props: {
  share: number;
  totalSeconds: number;
  /** Replaces the glide between ticks (an invitation's ring grows in first). */
  transition?: string;
  /** The ring's moving circle, for a caller that moves it between renders. */
  circleRef?: Ref<SVGCircleElement>;
  children: React.ReactNode;
}) {
  const { share, totalSeconds, transition, circleRef, children } = props;
  // Each ring names its own gradient: the invitation's ring and the lock screen's are on the page together while
  // the student joins, and WebKit paints nothing once the ring whose gradient a shared id named is gone.
  const gradient = `${useId()}lock-ring`;
  return (
    <div className="relative" style={{ width: SIZE, height: SIZE }}>
      <svg width={SIZE} height={SIZE} className="-rotate-90" aria-hidden="true">
        <circle
          cx={SIZE / 2}
          cy={SIZE / 2}
          r={RADIUS}
          fill="none"
          stroke="rgba(255,255,255,0.1)"
          strokeWidth={STROKE}
        />
        <circle
          ref={circleRef}
          data-testid="progress-ring"
          data-share={share.toFixed(4)}
          cx={SIZE / 2}
          cy={SIZE / 2}
          r={RADIUS}
          fill="none"
          stroke={`url(#${gradient})`}
          strokeWidth={STROKE}
          strokeLinecap="round"
          strokeDasharray={CIRCUMFERENCE}
          strokeDashoffset={ringDashOffset(share)}
          style={{ transition: transition ?? glide(totalSeconds) }}
        />
        <defs>
          <linearGradient id={gradient} x1="0" y1="0" x2="1" y2="1">
            <stop offset="0%" stopColor="#818cf8" />
            <stop offset="100%" stopColor="#22d3ee" />
          </linearGradient>
        </defs>
      </svg>
      <div className="absolute inset-0 flex flex-col items-center justify-center">{children}</div>
    </div>
  );
}
