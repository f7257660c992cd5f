// The backdrop's circles: soft edges painted once as radial gradients (a blur filter is painted again for every
// frame, in software on many machines), and a slow drift that a timer moves in small steps, only by a transform,
// and only while the window is shown and the system allows motion.

export const DRIFT_PERIOD_MS = 12_000;
// All three circles step together, twice in each 12 s sweep: each step repaints most of the window, in software
// about 45 ms of CPU. A step moves a circle by at most seventeen pixels, which on edges this soft changes no pixel
// by more than about three levels of brightness, too little to see as a jump.
export const DRIFT_STEP_MS = 6_000;
const SHIFT_X = 24;
const SHIFT_Y = -18;

/** The transform of a circle ELAPSED ms into the drift, its start held back by DELAY ms; alternating, eased. */
export function driftTransform(elapsedMs: number, delayMs: number): string {
  const t = Math.max(0, elapsedMs - delayMs) / DRIFT_PERIOD_MS;
  const cycle = Math.floor(t);
  const forward = cycle % 2 === 0 ? t - cycle : 1 - (t - cycle);
  const p = (1 - Math.cos(Math.PI * forward)) / 2;
  const px = (v: number) => `${(v * p || 0).toFixed(2)}px`;
  // Moved only, never scaled: a new scale paints the layer again.
  return `translate3d(${px(SHIFT_X)}, ${px(SHIFT_Y)}, 0)`;
}

// The standard normal distribution at -3 … 3 standard deviations: a disc's edge blurred by a Gaussian.
const EDGE = [0.99865, 0.97725, 0.84134, 0.5, 0.15866, 0.02275, 0];

/**
 * A circle of DIAMETER px in RGB at ALPHA whose edge is blurred with the standard deviation SIGMA px, as one radial
 * gradient on a square element 6 SIGMA larger (the circle's centre stays the element's centre).
 */
export function softCircle(diameter: number, sigma: number, rgb: string, alpha: number) {
  const radius = diameter / 2;
  const outer = radius + 3 * sigma;
  const stops = EDGE.map((share, i) => {
    const at = Math.max(0, ((radius + (i - 3) * sigma) / outer) * 100);
    return `rgb(${rgb} / ${(alpha * share).toFixed(4)}) ${at.toFixed(2)}%`;
  });
  return { size: 2 * outer, background: `radial-gradient(circle closest-side, ${stops.join(", ")})` };
}

/** Whether the drift may run now: the window is shown and the system does not ask for reduced motion. */
function mayMove(reducedMotion: MediaQueryList | null): boolean {
  return document.visibilityState === "visible" && !reducedMotion?.matches;
}

/**
 * Drifts ELEMENTS, each held back by its delay, until the returned function stops it. Hidden or under reduced
 * motion no timer runs; the drift goes on from where it stood when the window is shown again.
 */
export function startDrift(elements: readonly HTMLElement[], delaysMs: readonly number[]): () => void {
  const reducedMotion =
    typeof window.matchMedia === "function" ? window.matchMedia("(prefers-reduced-motion: reduce)") : null;
  let elapsed = 0;
  let since = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const place = () =>
    elements.forEach((element, i) => (element.style.transform = driftTransform(elapsed, delaysMs[i] ?? 0)));
  const step = () => {
    // A step's length from the clock, bounded: a clock set back or forward moves the circles by one step at most.
    const now = Date.now();
    elapsed += Math.min(Math.max(now - since, 0), 4 * DRIFT_STEP_MS);
    since = now;
    place();
    timer = setTimeout(step, DRIFT_STEP_MS);
  };
  const update = () => {
    const moving = timer !== null;
    if (mayMove(reducedMotion) === moving) return;
    if (moving) {
      clearTimeout(timer!);
      timer = null;
      if (reducedMotion?.matches) for (const element of elements) element.style.transform = "";
      return;
    }
    since = Date.now();
    place();
    timer = setTimeout(step, DRIFT_STEP_MS);
  };

  update();
  document.addEventListener("visibilitychange", update);
  reducedMotion?.addEventListener("change", update);
  return () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    document.removeEventListener("visibilitychange", update);
    reducedMotion?.removeEventListener("change", update);
  };
}
