import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DRIFT_PERIOD_MS, DRIFT_STEP_MS, driftTransform, softCircle, startDrift } from "./drift";

let visibility: DocumentVisibilityState = "visible";
let reduced: { matches: boolean; listeners: Set<() => void> };

function setVisibility(state: DocumentVisibilityState) {
  visibility = state;
  document.dispatchEvent(new Event("visibilitychange"));
}

function setReducedMotion(matches: boolean) {
  reduced.matches = matches;
  for (const listener of reduced.listeners) listener();
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  visibility = "visible";
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
  reduced = { matches: false, listeners: new Set() };
  vi.stubGlobal("matchMedia", (query: string) => {
    expect(query).toBe("(prefers-reduced-motion: reduce)");
    return {
      get matches() {
        return reduced.matches;
      },
      addEventListener: (_: string, listener: () => void) => reduced.listeners.add(listener),
      removeEventListener: (_: string, listener: () => void) => reduced.listeners.delete(listener),
    };
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  Reflect.deleteProperty(document, "visibilityState");
});

describe("drift curve", () => {
  it.each([
    [0, 0, "translate3d(0.00px, 0.00px, 0)"],
    [DRIFT_PERIOD_MS / 2, 0, "translate3d(12.00px, -9.00px, 0)"],
    [DRIFT_PERIOD_MS, 0, "translate3d(24.00px, -18.00px, 0)"],
    // Alternating: the second period runs back.
    [1.5 * DRIFT_PERIOD_MS, 0, "translate3d(12.00px, -9.00px, 0)"],
    [2 * DRIFT_PERIOD_MS, 0, "translate3d(0.00px, 0.00px, 0)"],
    // Held back: still at the start until the delay has passed.
    [2_000, 3_000, "translate3d(0.00px, 0.00px, 0)"],
    [3_000 + DRIFT_PERIOD_MS, 3_000, "translate3d(24.00px, -18.00px, 0)"],
  ])("at %i ms held back %i ms", (elapsed, delay, transform) => {
    expect(driftTransform(elapsed, delay)).toBe(transform);
  });

  it("moves at most seventeen pixels per step", () => {
    for (let t = 0; t < 2 * DRIFT_PERIOD_MS; t += DRIFT_STEP_MS) {
      const x = (at: number) => Number(/translate3d\(([-\d.]+)px/.exec(driftTransform(at, 0))![1]);
      expect(Math.abs(x(t + DRIFT_STEP_MS) - x(t))).toBeLessThanOrEqual(17);
    }
  });
});

describe("soft circle", () => {
  it("keeps the circle's centre and fades out over three standard deviations each side of its edge", () => {
    const { size, background } = softCircle(384, 64, "255 255 255", 0.07);
    expect(size).toBe(384 + 6 * 64);
    expect(background).toBe(
      "radial-gradient(circle closest-side, rgb(255 255 255 / 0.0699) 0.00%, rgb(255 255 255 / 0.0684) 16.67%, " +
        "rgb(255 255 255 / 0.0589) 33.33%, rgb(255 255 255 / 0.0350) 50.00%, rgb(255 255 255 / 0.0111) 66.67%, " +
        "rgb(255 255 255 / 0.0016) 83.33%, rgb(255 255 255 / 0.0000) 100.00%)",
    );
  });
});

describe("drift timer", () => {
  const elements = () => [document.createElement("div"), document.createElement("div")];

  it("moves only the transform, step by step, while the window is shown", () => {
    const [a, b] = elements();
    const stop = startDrift([a, b], [0, 3_000]);
    vi.advanceTimersByTime(DRIFT_PERIOD_MS / 2);
    expect(a.style.transform).toBe(driftTransform(DRIFT_PERIOD_MS / 2, 0));
    expect(b.style.transform).toBe(driftTransform(DRIFT_PERIOD_MS / 2, 3_000));
    expect(vi.getTimerCount()).toBe(1);
    stop();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("runs no timer while hidden and goes on from where it stood", () => {
    const [a] = elements();
    const stop = startDrift([a], [0]);
    vi.advanceTimersByTime(2 * DRIFT_STEP_MS);
    setVisibility("hidden");
    const stood = a.style.transform;
    expect(stood).toBe(driftTransform(2 * DRIFT_STEP_MS, 0));
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(60_000);
    setVisibility("visible");
    expect(a.style.transform).toBe(stood);
    vi.advanceTimersByTime(DRIFT_STEP_MS);
    expect(a.style.transform).toBe(driftTransform(3 * DRIFT_STEP_MS, 0));
    stop();
  });

  it("stands still under reduced motion, from the start or once asked", () => {
    reduced.matches = true;
    const [a] = elements();
    const stop = startDrift([a], [0]);
    expect(vi.getTimerCount()).toBe(0);
    expect(a.style.transform).toBe("");
    setReducedMotion(false);
    vi.advanceTimersByTime(DRIFT_PERIOD_MS / 2);
    expect(a.style.transform).toBe(driftTransform(DRIFT_PERIOD_MS / 2, 0));
    setReducedMotion(true);
    expect(vi.getTimerCount()).toBe(0);
    expect(a.style.transform).toBe("");
    stop();
    expect(reduced.listeners.size).toBe(0);
  });

  it("starts none in a window that is hidden from the start", () => {
    visibility = "hidden";
    const [a] = elements();
    const stop = startDrift([a], [0]);
    expect(vi.getTimerCount()).toBe(0);
    stop();
  });
});
