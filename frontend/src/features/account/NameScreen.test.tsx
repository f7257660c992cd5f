import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useAuthStore } from "../../stores/authStore";
import { NameScreen, SAVE_FAILED } from "./NameScreen";

const saveProfileName = vi.fn();
const field = (name: string) => screen.getByRole("textbox", { name }) as HTMLInputElement;
const next = () => screen.getByRole("button", { name: "Weiter" });
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

function fill(first: string, last: string) {
  fireEvent.change(field("Vorname"), { target: { value: first } });
  fireEvent.change(field("Nachname"), { target: { value: last } });
}

beforeEach(() => {
  saveProfileName.mockReset();
  useAuthStore.setState({ saveProfileName });
});

describe("NameScreen", () => {
  it.each([
    ["", "", false],
    ["Lena", "", false],
    ["  ", "Meier", false],
    ["Lena", " ", false],
    [" Lena ", " Meier ", true],
  ])("Weiter with %j and %j is enabled: %s", (first, last, enabled) => {
    render(<NameScreen />);
    expect(document.activeElement).toBe(field("Vorname"));
    fill(first, last);
    expect(next()).toHaveProperty("disabled", !enabled);
  });

  it("saves with a spinner, and a failure shows only its own text and keeps the names", async () => {
    let answer!: (v: { error?: string }) => void;
    saveProfileName.mockReturnValue(new Promise((r) => (answer = r)));
    render(<NameScreen />);
    fill("Lena", "Meier");
    fireEvent.click(next());
    fireEvent.submit(field("Vorname").form!);
    expect(saveProfileName).toHaveBeenCalledTimes(1);
    expect(saveProfileName).toHaveBeenCalledWith("Lena", "Meier");
    expect(next()).toBeDisabled();
    expect(next()).toHaveAttribute("aria-busy", "true");
    answer({ error: "new row violates row-level security policy" });
    await settle();
    expect(screen.getByRole("alert").textContent).toBe(SAVE_FAILED);
    expect([field("Vorname").value, field("Nachname").value]).toEqual(["Lena", "Meier"]);
    expect(next()).toBeEnabled();
  });

  it("a successful save shows no message: the gate opens by itself", async () => {
    saveProfileName.mockResolvedValue({});
    render(<NameScreen />);
    fill("Lena", "Meier");
    fireEvent.click(next());
    await settle();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
