import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useAuthStore } from "../../stores/authStore";
import { DeleteAccountDialog } from "./DeleteAccountDialog";

const deleteAccount = vi.fn();
const onClose = vi.fn();
const word = () => screen.getByPlaceholderText("LÖSCHEN") as HTMLInputElement;
const confirmButton = () => screen.getByRole("button", { name: /Account löschen|Lösche/ });
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

beforeEach(() => {
  deleteAccount.mockReset().mockResolvedValue({ success: true });
  onClose.mockReset();
  useAuthStore.setState({ deleteAccount });
});

function open(typed?: string) {
  render(<DeleteAccountDialog onClose={onClose} />);
  if (typed !== undefined) fireEvent.change(word(), { target: { value: typed } });
}

describe("DeleteAccountDialog", () => {
  it("explains what goes, asks for the word and focuses its field", () => {
    open();
    expect(screen.getByRole("heading").textContent).toBe("Account löschen?");
    expect(screen.getByText("alle Daten").tagName).toBe("STRONG");
    expect(screen.getByText(/^Dein Account und/).textContent).toBe(
      "Dein Account und alle Daten (Profile, Kurse, etc.) werden unwiderruflich gelöscht. " +
        "Diese Aktion kann nicht rückgängig gemacht werden.",
    );
    expect(screen.getByText(/^Tippe/).textContent).toBe("Tippe LÖSCHEN zur Bestätigung");
    expect(document.activeElement).toBe(word());
  });

  it.each([
    ["", false],
    ["löschen", false],
    ["LÖSCHEN ", false],
    [" LÖSCHEN", false],
    ["LOESCHEN", false],
    ["LÖSCHEN", true],
  ])("the word %j enables the button: %s", (typed, enabled) => {
    open(typed);
    expect(confirmButton()).toHaveProperty("disabled", !enabled);
    fireEvent.submit(word().form!);
    expect(deleteAccount).toHaveBeenCalledTimes(enabled ? 1 : 0);
  });

  it("while deleting: Lösche..., nothing to cancel, Escape ignored", async () => {
    let answer!: (v: unknown) => void;
    deleteAccount.mockReturnValue(new Promise((r) => (answer = r)));
    open("LÖSCHEN");
    fireEvent.click(confirmButton());
    expect(confirmButton().textContent).toBe(" Lösche...");
    expect(confirmButton()).toBeDisabled();
    expect(screen.getByRole("button", { name: "Abbrechen" })).toBeDisabled();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    answer({ success: true });
    await settle();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    [
      "the reason given",
      "Verbindung fehlgeschlagen. Bitte versuche es erneut.",
      "Verbindung fehlgeschlagen. Bitte versuche es erneut.",
    ],
    ["Unbekannter Fehler without one", "", "Unbekannter Fehler"],
  ])("a failure shows %s and can be tried again", async (_name, error, shown) => {
    deleteAccount.mockResolvedValue({ success: false, error });
    open("LÖSCHEN");
    fireEvent.click(confirmButton());
    await settle();
    expect(screen.getByRole("alert").textContent).toBe(shown);
    expect(word().value).toBe("LÖSCHEN");
    expect(confirmButton()).toBeEnabled();
    expect(confirmButton().textContent).toBe("Account löschen");
  });

  it.each([
    ["Abbrechen", () => fireEvent.click(screen.getByRole("button", { name: "Abbrechen" }))],
    ["Escape", () => fireEvent.keyDown(document, { key: "Escape" })],
  ])("%s closes it", (_name, close) => {
    open("LÖS");
    close();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(deleteAccount).not.toHaveBeenCalled();
  });
});
