import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ProgressRing, glide } from "./ProgressRing";

describe("ProgressRing", () => {
  it("paints each ring with a gradient of its own, so that two rings on the page never share one id", () => {
    const { container } = render(
      <>
        <ProgressRing share={1} totalSeconds={2700}>
          invitation
        </ProgressRing>
        <ProgressRing share={0.5} totalSeconds={2700}>
          lock screen
        </ProgressRing>
      </>,
    );
    const gradients = [...container.querySelectorAll("linearGradient")].map((g) => g.id);
    const painted = [...container.querySelectorAll('[data-testid="progress-ring"]')].map((ring) =>
      ring.getAttribute("stroke"),
    );
    expect(new Set(gradients).size).toBe(2);
    expect(painted).toEqual(gradients.map((id) => `url(#${id})`));
  });

  it.each([
    [1500, "none"],
    [780, "none"],
    [300, "stroke-dashoffset 1s steps(3, end)"],
    [10, "stroke-dashoffset 1s steps(60, end)"],
  ])("glides a ring of %i s as %s", (totalSeconds, transition) => {
    expect(glide(totalSeconds)).toBe(transition);
  });

  it("moves the ring in whole pixels, so that a tick of a long session mostly leaves it where it stood", () => {
    const offsets = [1500, 1499, 1498, 1497].map((left) => {
      const { container, unmount } = render(
        <ProgressRing share={left / 1500} totalSeconds={1500}>
          x
        </ProgressRing>,
      );
      const offset = container.querySelector('[data-testid="progress-ring"]')!.getAttribute("stroke-dashoffset");
      unmount();
      return offset;
    });
    expect(offsets).toEqual(["0", "1", "1", "2"]);
  });
});
