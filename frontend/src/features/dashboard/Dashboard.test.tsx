import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FocusProfile } from "../../domain/types";
import { fakeNative } from "../../native/fakeBinding";
import { useAppStore } from "../../stores/appStore";
import { Dashboard } from "./Dashboard";
import { WHEEL_ROW_PX, WHEEL_SETTLE_MS } from "./DurationPicker";
import { durationParts, greeting, pickerSubtitle, quickLabel, wheelLabel } from "./durationLabels";
import { LockTypeChooser } from "./LockTypeChooser";

vi.mock("../../analytics/analytics", () => ({ track: vi.fn() }));

const pristine = useAppStore.getState();
const app = () => useAppStore.getState();

const PROFILE: FocusProfile = {
  id: "p1",
  name: "Mathe",
  description: "",
  color: "purple",
  iconName: "Zap",
  appMode: "blocklist",
  appExceptions: ["steam.exe"],
  webMode: "blocklist",
  webAllowed: [],
  webBlocked: ["youtube.com", "tiktok.com"],
};

beforeEach(() => {
  useAppStore.setState(pristine, true);
  useAppStore.setState({ profiles: [PROFILE], _autoJoinUserId: "u1", republishPresence: async () => {} });
});

describe("labels", () => {
  it.each([
    [25, "25 min", "25 Minuten Fokus", "25m", "25 Min"],
    [60, "1 Std", "1 Stunde Fokus", "1 Std", "1 Std"],
    [90, "1 Std 30 Min", "1 Std 30 Min Fokus", "1½ Std", "1 Std 30 Min"],
    [120, "2 Std", "2 Stunden Fokus", "2 Std", "2 Std"],
    [135, "2 Std 15 Min", "2 Std 15 Min Fokus", "2 Std 15", "2 Std 15 Min"],
  ])("%i minutes", (minutes, display, subtitle, quick, wheel) => {
    expect(
      durationParts(minutes)
        .map((p) => `${p.value} ${p.unit}`)
        .join(" "),
    ).toBe(display);
    expect(pickerSubtitle(minutes)).toBe(subtitle);
    expect(quickLabel(minutes)).toBe(quick);
    expect(wheelLabel(minutes)).toBe(wheel);
  });

  it.each([
    [10, "Guten Morgen"],
    [11, "Guten Tag"],
    [16, "Guten Tag"],
    [17, "Guten Abend"],
  ])("at %i o'clock: %s", (hour, text) => expect(greeting(hour)).toBe(text));
});

describe("dashboard", () => {
  it("no profile selected: the start is disabled and the accent is the default blue", () => {
    render(<Dashboard onChooseLockType={() => {}} />);
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Guten Morgen"); // 10:30 in Zurich
    expect(screen.getByRole("button", { name: "Session Starten" })).toBeDisabled();
    expect(screen.getByTestId("duration-display")).toHaveStyle({ color: "#0b57d0" });
    expect(screen.queryByRole("button", { name: "Regeln des Profils anzeigen" })).toBeNull();
  });

  it("a selected profile: its colour, its rules line and overview, the start opens the chooser", () => {
    const choose = vi.fn();
    render(<Dashboard onChooseLockType={choose} />);
    fireEvent.click(screen.getByRole("button", { name: /Mathe/, pressed: false }));
    expect(screen.getByTestId("duration-display")).toHaveStyle({ color: "#7c5cff" });
    const rules = screen.getByRole("button", { name: "Regeln des Profils anzeigen" });
    expect(rules).toHaveTextContent("1 App blockiert · 2 Webseiten blockiert");
    fireEvent.click(rules);
    expect(screen.getByRole("dialog", { name: "Was gilt in dieser Session?" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Session Starten" }));
    expect(choose).toHaveBeenCalledOnce();
  });

  it("the error shows under the start until Schliessen", () => {
    useAppStore.setState({ sessionStartError: "Wähle zuerst ein verfügbares Profil." });
    render(<Dashboard onChooseLockType={() => {}} />);
    expect(screen.getByRole("alert")).toHaveTextContent("Wähle zuerst ein verfügbares Profil.");
    fireEvent.click(screen.getByRole("button", { name: "Schliessen" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(app().sessionStartError).toBeNull();
  });

  it("picker: a quick choice and the wheel settle 90 ms after scrolling stops", () => {
    render(<Dashboard onChooseLockType={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: /Zum Einstellen klicken/ }));
    const picker = screen.getByRole("dialog", { name: "Fokuszeit" });
    expect(within(picker).getByText("25 Minuten Fokus")).toBeInTheDocument();
    expect(
      within(picker)
        .getAllByRole("button", { pressed: false })
        .map((b) => b.textContent),
    ).toEqual(["15m", "45m", "1 Std", "1½ Std", "2 Std"]);
    fireEvent.click(within(picker).getByRole("button", { name: "1½ Std" }));
    expect(app().timerDuration).toBe(90);

    const wheel = screen.getByTestId("duration-wheel");
    wheel.scrollTop = 7 * WHEEL_ROW_PX + 10; // nearest row: 40 minutes
    fireEvent.scroll(wheel);
    act(() => vi.advanceTimersByTime(WHEEL_SETTLE_MS - 1));
    expect(app().timerDuration).toBe(90);
    act(() => vi.advanceTimersByTime(1));
    expect(app().timerDuration).toBe(40);
    expect(screen.getByRole("option", { selected: true })).toHaveTextContent("40 Min");

    fireEvent.click(within(picker).getByRole("button", { name: "Fertig" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByTestId("duration-display")).toHaveTextContent("40min");
  });
});

describe("lock-type chooser", () => {
  it("lists the three types with the duration; a choice starts the session and closes", async () => {
    useAppStore.setState({ activeProfileId: "p1", timerDuration: 45 });
    const close = vi.fn();
    render(<LockTypeChooser onClose={close} />);
    expect(screen.getByText("Wie schwer soll es sein, diese 45m Session zu entsperren?")).toBeInTheDocument();
    const labels = screen.getAllByRole("button").map((b) => b.querySelector("span span")?.textContent);
    expect(labels.slice(0, 3)).toEqual(["Standard Timer", "Tipp-Challenge", "No Exit"]);
    fireEvent.click(screen.getByRole("button", { name: /Tipp-Challenge/ }));
    expect(close).toHaveBeenCalledOnce();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(app()).toMatchObject({ isLocked: true, lockType: "text", timeLeft: 2700 });
    expect(fakeNative.callsOf("start_blocklist_mode")).toEqual([
      { blockedApps: ["steam.exe"], timerSeconds: 2700, lockType: "text" },
    ]);
  });

  it("Abbrechen only closes", () => {
    const close = vi.fn();
    render(<LockTypeChooser onClose={close} />);
    fireEvent.click(screen.getByRole("button", { name: "Abbrechen" }));
    expect(close).toHaveBeenCalledOnce();
    expect(fakeNative.calls.filter((c) => c.command.startsWith("start_"))).toEqual([]);
  });
});
