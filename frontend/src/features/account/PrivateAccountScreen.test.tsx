import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useAuthStore } from "../../stores/authStore";
import { PrivateAccountScreen } from "./PrivateAccountScreen";

describe("PrivateAccountScreen", () => {
  it.each([
    ["google", "Google"],
    ["azure", "Microsoft"],
  ])("names the %s account by its label", (provider, label) => {
    render(<PrivateAccountScreen userId="u1" email="lena@gmail.com" provider={provider} onContinue={vi.fn()} />);
    expect(screen.getByText(/^Du bist mit/).textContent).toBe(
      `Du bist mit lena@gmail.com angemeldet – das sieht nach einem privaten ${label}-Konto aus. ` +
        "Mit deinem Schulkonto erkennen dich deine Lehrpersonen eindeutig.",
    );
    expect(screen.getByText("lena@gmail.com").tagName).toBe("STRONG");
  });

  it("signing in with the school account signs out, with both buttons disabled meanwhile", async () => {
    let done!: () => void;
    const signOut = vi.fn(() => new Promise<void>((r) => (done = r)));
    const onContinue = vi.fn();
    useAuthStore.setState({ signOut });
    render(<PrivateAccountScreen userId="u1" email="lena@gmail.com" provider="google" onContinue={onContinue} />);
    fireEvent.click(screen.getByRole("button", { name: "Mit Schulkonto anmelden" }));
    fireEvent.click(screen.getByRole("button", { name: "Mit Schulkonto anmelden" }));
    expect(signOut).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: "Mit Schulkonto anmelden" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Trotzdem mit diesem Konto fortfahren" })).toBeDisabled();
    await act(async () => done());
    fireEvent.click(screen.getByRole("button", { name: "Trotzdem mit diesem Konto fortfahren" }));
    expect(onContinue).toHaveBeenCalledTimes(1);
  });
});
