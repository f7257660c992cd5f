import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ProtectionState } from "../../domain/types";
import { useAppStore } from "../../stores/appStore";
import { CHIP_LOOKS } from "../../test/protection";
import { ProtectionChip } from "./ProtectionChip";

vi.mock("../../analytics/analytics", () => ({ track: vi.fn() }));

const pristine = useAppStore.getState();
const DEGRADED_TEXT = "Ein offener Browser meldet sich nicht bei Vantoro. Webseiten werden dort nicht blockiert.";

function health(change: Partial<ProtectionState>): ProtectionState {
  return {
    service: true,
    bridge: true,
    extension: "active",
    browsers: [],
    overall: "healthy",
    lastChecked: Date.now() - 12_000,
    ...change,
  };
}

function showChip(change: Partial<ProtectionState>) {
  useAppStore.setState({ protectionHealth: health(change) });
  render(<ProtectionChip />);
}

const openPopover = () => {
  fireEvent.click(screen.getByRole("button", { name: /^Schutzstatus: / }));
  return screen.getByRole("dialog", { name: "Schutz-Status" });
};

beforeEach(() => {
  useAppStore.setState(pristine, true);
});

describe("the protection chip", () => {
  it.each(CHIP_LOOKS)("%s reads %s", (overall, label, pulses) => {
    showChip({ overall });
    const chip = screen.getByRole("button", { name: `Schutzstatus: ${label}` });
    expect(chip).toHaveAttribute("title", label);
    expect(chip).toHaveTextContent(label);
    expect(screen.getByTestId("protection-chip-dot").classList.contains("animate-pulse")).toBe(pulses);
  });

  it.each([
    ["healthy", {}, ["Alles läuft · vor 12s geprüft"], []],
    ["healing", {}, ["Wird automatisch repariert…"], []],
    ["attention", {}, ["In einem Browser fehlt noch die Erweiterung."], ["Schutz einrichten"]],
    ["degraded", {}, [DEGRADED_TEXT], ["Jetzt reparieren"]],
    ["degraded", { service: false }, [], ["Jetzt reparieren"]],
    ["unknown", { lastChecked: null }, ["wird geprüft…"], []],
  ] as const)("the popover at %s (%o) ends with its text and button", (overall, change, texts, buttons) => {
    showChip({ overall, ...change });
    const popover = openPopover();
    for (const text of texts) expect(within(popover).getByText(text)).toBeInTheDocument();
    expect(within(popover).queryByText(DEGRADED_TEXT) !== null).toBe(texts.includes(DEGRADED_TEXT as never));
    expect(
      within(popover)
        .queryAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(buttons);
  });

  it("lists each browser, or the one row from the service's state without a browser", () => {
    showChip({
      overall: "attention",
      bridge: false,
      browsers: [
        { exe: "chrome.exe", name: "Chrome", status: "not_setup" },
        { exe: "msedge.exe", name: "Microsoft Edge", status: "protected" },
      ] as never,
    });
    openPopover();
    const rows = () =>
      within(screen.getByRole("dialog", { name: "Schutz-Status" }))
        .getAllByRole("listitem")
        .map((row) => row.textContent);
    expect(rows()).toEqual(["SchutzdienstAktiv", "Browser-BridgeInaktiv", "ChromeFehlt", "Microsoft EdgeBereit"]);
    expect(screen.getByRole("heading", { name: "Browser-Schutz" })).toBeInTheDocument();
    act(() => useAppStore.setState({ protectionHealth: health({ extension: "unknown" }) }));
    expect(rows()).toEqual(["SchutzdienstAktiv", "Browser-BridgeAktiv", "Browser-SchutzKein Browser"]);
  });

  it("closes on Escape with the focus back on the chip, and on a press outside", () => {
    showChip({});
    const chip = screen.getByRole("button", { name: "Schutzstatus: Geschützt" });
    openPopover();
    expect(chip).toHaveAttribute("aria-expanded", "true");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(chip);
    openPopover();
    fireEvent.mouseDown(within(screen.getByRole("dialog")).getByText("Schutzdienst"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("'Schutz einrichten' opens the setup by hand; 'Jetzt reparieren' heals", () => {
    const healProtection = vi.fn(async () => health({}));
    useAppStore.setState({ healProtection });
    showChip({ overall: "attention" });
    fireEvent.click(within(openPopover()).getByRole("button", { name: "Schutz einrichten" }));
    expect(useAppStore.getState()).toMatchObject({ extSetupOpen: true, extSetupAuto: false });
    expect(screen.queryByRole("dialog")).toBeNull();

    act(() => useAppStore.setState({ protectionHealth: health({ overall: "degraded", service: false }) }));
    fireEvent.click(within(openPopover()).getByRole("button", { name: "Jetzt reparieren" }));
    expect(healProtection).toHaveBeenCalledTimes(1);
  });
});
