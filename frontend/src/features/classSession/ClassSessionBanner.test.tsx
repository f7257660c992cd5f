import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { AvailableClassSession } from "../../domain/types";
import { useAppStore } from "../../stores/appStore";
import { classSession } from "../../test/classSessions";
import { ClassSessionBanner } from "./ClassSessionBanner";
import { LeaveConfirmation } from "./LeaveConfirmation";

// The fixed clock reads 10:30:00 in Zurich.
const AVAILABLE: AvailableClassSession = {
  ...classSession({ participantState: "ended", durationMinutes: 75, endsAt: "2026-12-14T10:35:05.000Z" }),
  availability: "rejoin",
};

const pristine = useAppStore.getState();
let checks = 0;
beforeEach(() => {
  checks = 0;
  useAppStore.setState(pristine, true);
  useAppStore.setState({
    checkActiveSession: vi.fn(async () => {
      checks += 1;
    }),
    joinAvailableClassSession: vi.fn(async () => {}),
  });
});

describe("the joinable-session banner", () => {
  it("counts down in minutes and seconds, offers to join again, and at 0:00 hides and checks", async () => {
    useAppStore.setState({ availableClassSession: AVAILABLE });
    render(<ClassSessionBanner />);
    expect(screen.getByRole("region", { name: "Laufende Fokus-Session" })).toHaveTextContent(
      "Fokus-Session läuft · 3a Mathematik · 65:05 verbleibend",
    );
    fireEvent.click(screen.getByRole("button", { name: "Wieder beitreten" }));
    expect(useAppStore.getState().joinAvailableClassSession).toHaveBeenCalledTimes(1);

    await act(() => vi.advanceTimersByTimeAsync(65 * 60_000 + 4_000));
    expect(screen.getByTestId("banner-time-left")).toHaveTextContent("0:01 verbleibend");
    expect(checks).toBe(0);
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(screen.queryByRole("region", { name: "Laufende Fokus-Session" })).toBeNull();
    expect(checks).toBe(1);
  });

  it("a spinner while joining, and the error line with its close button", () => {
    useAppStore.setState({
      availableClassSession: { ...AVAILABLE, availability: "join" },
      sessionActionPending: true,
      sessionActionError: "Der Beitritt ist fehlgeschlagen. Bitte versuche es erneut.",
    });
    render(<ClassSessionBanner />);
    expect(screen.getByRole("progressbar", { name: "Wird beigetreten" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Beitreten" })).toBeNull();
    expect(screen.getByRole("alert")).toHaveTextContent("Der Beitritt ist fehlgeschlagen.");
    fireEvent.click(screen.getByRole("button", { name: "Fehler schliessen" }));
    expect(useAppStore.getState().sessionActionError).toBeNull();
  });
});

describe("the leave confirmation", () => {
  it("waits with both buttons while leaving and shows the error below", () => {
    const props = { onCancel: vi.fn(), onConfirm: vi.fn() };
    const view = render(<LeaveConfirmation pending={false} error={null} {...props} />);
    expect(screen.getByText("Du verlässt die Lektion vor Ablauf der Zeit. Deine Lehrperson wird darüber informiert."));
    fireEvent.click(screen.getByRole("button", { name: "Trotzdem verlassen" }));
    expect(props.onConfirm).toHaveBeenCalledTimes(1);
    view.rerender(<LeaveConfirmation pending error="Verlassen fehlgeschlagen. Bitte versuche es erneut." {...props} />);
    expect(screen.getByRole("button", { name: "Wird verlassen…" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Weiter fokussieren" })).toBeDisabled();
    expect(screen.getByTestId("leave-spinner")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("Verlassen fehlgeschlagen. Bitte versuche es erneut.");
  });
});
