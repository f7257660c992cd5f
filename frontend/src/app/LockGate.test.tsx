import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "../stores/appStore";
import { LockGate } from "./LockGate";

const pristine = useAppStore.getState();
let visibility: DocumentVisibilityState = "visible";

function setVisibility(state: DocumentVisibilityState) {
  visibility = state;
  act(() => void document.dispatchEvent(new Event("visibilitychange")));
}

beforeEach(() => {
  useAppStore.setState({ ...pristine, isLocked: true, lockType: "timer", timerDuration: 25, timeLeft: 100 }, true);
  visibility = "visible";
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
});

afterEach(() => {
  Reflect.deleteProperty(document, "visibilityState");
});

describe("lock gate", () => {
  it("draws the time of every tick while shown, none while hidden, and the current one once shown again", () => {
    render(<LockGate onEndSession={() => {}} />);
    const time = () => screen.getByTestId("time-left").textContent;
    expect(time()).toBe("01:40");
    // A tick replaces the time's text: a text changed in place kept the web view drawing frames after each tick.
    const changes: MutationRecord[] = [];
    const watch = new MutationObserver((records) => changes.push(...records));
    watch.observe(document.body, { subtree: true, characterData: true, childList: true, attributes: true });
    act(() => useAppStore.getState().tickTimer());
    expect(time()).toBe("01:39");
    changes.push(...watch.takeRecords());
    watch.disconnect();
    expect(changes.filter((change) => change.type === "characterData")).toEqual([]);
    expect(changes.map((change) => (change.target as Element).getAttribute?.("data-testid"))).toEqual(
      expect.arrayContaining(["time-left", "progress-ring"]),
    );

    setVisibility("hidden");
    const drawn = document.body.innerHTML;
    act(() => {
      for (let i = 0; i < 5; ++i) useAppStore.getState().tickTimer();
    });
    expect(document.body.innerHTML).toBe(drawn);
    expect(useAppStore.getState().timeLeft).toBe(94);

    setVisibility("visible");
    expect(time()).toBe("01:34");
  });
});
