// The indigo backdrop of the sign-in, name and private-account screens and of the start spinner.
import { useEffect, useRef, type CSSProperties, type ReactNode } from "react";
import { softCircle, startDrift } from "./drift";

// Tailwind's blur-3xl, which these circles were first drawn with: the edge's standard deviation.
const SOFTNESS = 64;
const WHITE = "255 255 255";
const INDIGO_300 = "163 179 255";

// Where each circle stands (its outer edge before blurring), its colour, and how long its drift is held back.
const ORBS: { place: CSSProperties; diameter: number; rgb: string; alpha: number; delayMs: number }[] = [
  { place: { left: -128, top: -128 }, diameter: 384, rgb: WHITE, alpha: 0.07, delayMs: 0 },
  { place: { right: -96, bottom: -160 }, diameter: 448, rgb: INDIGO_300, alpha: 0.2, delayMs: 3_000 },
  { place: { right: -80, top: -96 }, diameter: 320, rgb: WHITE, alpha: 0.05, delayMs: 6_000 },
];

function orbStyle({ place, diameter, rgb, alpha }: (typeof ORBS)[number]): CSSProperties {
  const { size, background } = softCircle(diameter, SOFTNESS, rgb, alpha);
  const grown = (size - diameter) / 2;
  const shifted = Object.fromEntries(Object.entries(place).map(([side, at]) => [side, (at as number) - grown]));
  return { ...shifted, width: size, height: size, background, willChange: "transform" };
}

export function BrandBackdrop({ children }: { children?: ReactNode }) {
  const orbs = useRef<(HTMLDivElement | null)[]>([]);

  useEffect(() => {
    const elements = orbs.current.filter((element): element is HTMLDivElement => element !== null);
    return startDrift(
      elements,
      ORBS.map((orb) => orb.delayMs),
    );
  }, []);

  return (
    <div
      data-testid="brand-backdrop"
      className="relative flex h-full min-h-screen w-full flex-col items-center justify-center overflow-hidden bg-gradient-to-br from-indigo-600 to-indigo-950 text-white"
    >
      {ORBS.map((orb, i) => (
        <div
          key={i}
          aria-hidden
          data-testid="brand-orb"
          ref={(element) => {
            orbs.current[i] = element;
          }}
          className="pointer-events-none absolute"
          style={orbStyle(orb)}
        />
      ))}
      <div className="relative z-10 flex w-full flex-1 flex-col items-center justify-center">{children}</div>
    </div>
  );
}
