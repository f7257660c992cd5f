import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FocusProfile } from "../../domain/types";
import { useAppStore } from "../../stores/appStore";
import { InvitationOverlay, type InvitationOverlayProps } from "./InvitationOverlay";

// The fixed clock reads 10:30 in Zurich.
const at = (time: string) => new Date(`2026-12-14T${time}:00+01:00`).toISOString();

const profile = (apps: number, changes: Partial<FocusProfile> = {}): FocusProfile => ({
  id: "tp",
  name: "Mathe-Prüfung",
  description: "",
  color: "indigo",
  iconName: "Shield",
  appMode: "allowlist",
  appExceptions: Array.from({ length: apps }, (_, i) => `tool${i + 1}.exe`),
  webMode: "allowlist",
  webAllowed: ["geogebra.org", "wikipedia.org"],
  webBlocked: [],
  ...changes,
});

function show(changes: Partial<InvitationOverlayProps> = {}) {
  const props: InvitationOverlayProps = {
    className: "3a Mathematik",
    teacherName: "Frau Keller",
    start: at("10:00"),
    end: at("11:30"),
    profile: null,
    runningClassName: null,
    joining: false,
    leaving: false,
    onAccept: vi.fn(),
    onDecline: vi.fn(async () => false),
    ...changes,
  };
  return { props, ...render(<InvitationOverlay {...props} />) };
}

const pristine = useAppStore.getState();
beforeEach(() => useAppStore.setState(pristine, true));

describe("invitation mode", () => {
  it("a lesson of 90 minutes started 30 minutes ago: the ring grows to two thirds, the length and the end", async () => {
    show();
    const ring = screen.getByTestId("progress-ring");
    expect(ring).toHaveAttribute("data-share", "0.0000");
    await act(() => vi.advanceTimersByTimeAsync(1_500));
    expect(Number(ring.dataset.share)).toBeCloseTo(2 / 3, 3);
    expect(screen.getByText("1 Std. 30 Min. · bis 11:30")).toBeInTheDocument();
    expect(screen.getByText("Frau Keller lädt dich ein")).toBeInTheDocument();
    expect(screen.getByTestId("invite-class-name")).toHaveTextContent("3a Mathematik");
    // Ten minutes on, the ring follows the clock.
    await act(() => vi.advanceTimersByTimeAsync(598_500));
    expect(Number(ring.dataset.share)).toBeCloseTo(5 / 9, 3);
  });

  it.each([
    { teacherName: "   ", joining: false, text: "Deine Lehrperson lädt dich ein" },
    { teacherName: null, joining: true, text: "Von deiner Lehrperson gestartet" },
  ])("a blank teacher name reads $text", ({ teacherName, joining, text }) => {
    show({ teacherName, joining });
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it("without a start only the end, without an end neither and a full ring", async () => {
    const view = show({ start: null });
    expect(screen.getByText("bis 11:30")).toBeInTheDocument();
    view.unmount();
    show({ end: null });
    await act(() => vi.advanceTimersByTimeAsync(1_500));
    expect(screen.queryByText(/bis/)).toBeNull();
    expect(screen.getByTestId("progress-ring")).toHaveAttribute("data-share", "1.0000");
  });

  it("six allowlisted apps are chips with the website button; seven give the summary", () => {
    const view = show({ profile: profile(6) });
    expect(screen.getAllByTestId("app-chip")).toHaveLength(6);
    fireEvent.click(screen.getByRole("button", { name: "2 Webseiten" }));
    const dialog = screen.getByRole("dialog", { name: "Was gilt in dieser Session?" });
    expect(dialog).toHaveTextContent("3a Mathematik");
    view.unmount();

    show({ profile: profile(7) });
    expect(screen.queryByTestId("app-chip")).toBeNull();
    expect(screen.getByTestId("invite-rules")).toHaveTextContent("7 Apps und 2 Webseiten erlaubt · anzeigen");
  });

  it("apps this device lacks are dimmed chips; a blocklist profile gives the summary; no profile no rules", () => {
    useAppStore.setState({ detectedApps: [{ exe: "tool1.exe", name: "Tool 1" }] });
    const view = show({ profile: profile(2) });
    expect(screen.getAllByTestId("app-chip").map((c) => c.dataset.installed)).toEqual(["true", "false"]);
    view.unmount();
    const blocklist = show({
      profile: profile(2, { appMode: "blocklist", webMode: "blocklist", webBlocked: ["x.ch"] }),
    });
    expect(screen.getByTestId("invite-rules")).toHaveTextContent("1 App und 1 Webseite blockiert · anzeigen");
    blocklist.unmount();
    show();
    expect(screen.queryByTestId("invite-rules")).toBeNull();
  });

  it("names the running session it would leave, and both buttons wait while declining", async () => {
    let settle: (pending: boolean) => void = () => {};
    const { props } = show({
      runningClassName: "4b Deutsch",
      onDecline: vi.fn(() => new Promise<boolean>((resolve) => (settle = resolve))),
    });
    expect(screen.getByText("Du verlässt dabei 4b Deutsch.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Nicht beitreten" }));
    expect(screen.getByRole("button", { name: "Fokus starten" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Nicht beitreten" })).toBeDisabled();
    // The answer could not be saved: the invitation is still there and usable.
    await act(async () => settle(true));
    expect(screen.getByRole("button", { name: "Fokus starten" })).toBeEnabled();
    fireEvent.click(screen.getByRole("button", { name: "Fokus starten" }));
    expect(props.onAccept).toHaveBeenCalledTimes(1);
  });
});

describe("joining mode", () => {
  it("shows the remaining time in the ring and fades the rest out", () => {
    show({ joining: true, end: at("11:45") });
    expect(screen.getByTestId("invite-time-left")).toHaveTextContent("1:15:00");
    expect(screen.getByText("Von Frau Keller gestartet")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Fokus starten" })).toBeDisabled();
    expect(screen.getByTestId("invitation-overlay")).toHaveAttribute("data-mode", "joining");
  });

  it("under an hour as MM:SS; leaving fades the whole overlay", () => {
    show({ joining: true, leaving: true, end: at("10:42") });
    expect(screen.getByTestId("invite-time-left")).toHaveTextContent("12:00");
    expect(screen.getByTestId("invitation-overlay")).toHaveClass("opacity-0");
  });
});
