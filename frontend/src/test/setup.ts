// Every unit test runs with the Swiss time zone, a fixed clock and a fresh fake native layer.
import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import { fakeNative } from "../native/fakeBinding";

process.env.TZ = "Europe/Zurich";

export const FIXED_NOW = new Date("2026-12-14T09:30:00.000Z");

beforeEach(() => {
  vi.useFakeTimers({
    now: FIXED_NOW,
    shouldAdvanceTime: false,
    toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"],
  });
  fakeNative.reset();
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
