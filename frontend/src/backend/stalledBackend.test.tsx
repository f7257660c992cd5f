// A backend that accepts connections and never answers: the backend stand-in stopped with SIGSTOP. Every request
// ends at the time limit (shortened here) as a connection failure: the spinners end with the connection error and
// the page counts as offline until a probe gets an answer again.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { randomUUID } from "node:crypto";
import { afterEach, describe, expect, it } from "vitest";
import { CONNECTION_FAILED } from "../auth/signInRoads";
import { backendConfig } from "../config";
import { JoinClassDialog } from "../features/school/JoinClassDialog";
import { SignInScreen } from "../features/signIn/SignInScreen";
import { useAppStore } from "../stores/appStore";
import { useAuthStore } from "../stores/authStore";
import { storeSession, until, useBackendStandIn } from "../test/backendStandIn";
import { isOnline, subscribeOnline } from "./client";

const LIMIT_MS = 800;
(backendConfig as { requestTimeoutMs: number }).requestTimeoutMs = LIMIT_MS;

const standIn = useBackendStandIn();
const stall = () => standIn.child.kill("SIGSTOP");
const resume = () => standIn.child.kill("SIGCONT");

let leave = () => {};
afterEach(() => {
  resume();
  leave();
});

/** Starts the page's monitor as the root screen does, and waits for its first probe to find the backend. */
async function watchOnline(): Promise<boolean[]> {
  const changes: boolean[] = [];
  leave = subscribeOnline((online) => changes.push(online));
  await until(() => isOnline(), "the start probe's answer");
  return changes;
}

async function backOnline() {
  resume();
  act(() => void window.dispatchEvent(new Event("focus")));
  await until(() => isOnline(), "a probe's answer after the backend came back");
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

describe("a backend that never answers", () => {
  it("sign-in: 'Weiter' ends its spinner with the connection error and the page goes offline", async () => {
    const changes = await watchOnline();
    render(<SignInScreen />);
    fireEvent.click(button("Loslegen"));
    fireEvent.change(screen.getByRole("textbox", { name: "Schul-E-Mail-Adresse" }), {
      target: { value: "lena.meier@schule.example.ch" },
    });
    stall();
    const sent = Date.now();
    fireEvent.click(button("Weiter"));
    expect(button("Weiter")).toBeDisabled();
    expect(button("Mit Google fortfahren")).toBeDisabled();

    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent(CONNECTION_FAILED), { timeout: 10_000 });
    expect(Date.now() - sent).toBeGreaterThanOrEqual(LIMIT_MS);
    expect(button("Weiter")).toBeEnabled();
    expect(button("Mit Microsoft fortfahren")).toBeEnabled();
    expect(changes).toEqual([false]);

    await backOnline();
    expect(changes).toEqual([false, true]);
  });

  it("joining a class by code: 'Einen Moment' ends with the connection error", async () => {
    const { students } = await standIn.control.seed({
      students: [{ email: `lena.${randomUUID().slice(0, 8)}@schule.example.ch`, first_name: "Lena", last_name: "M" }],
    });
    storeSession(students[0].session);
    useAuthStore.setState({ session: students[0].session });
    await watchOnline();
    render(<JoinClassDialog onJoin={(code) => useAppStore.getState().joinClassByCode(code)} onClose={() => {}} />);
    stall();
    fireEvent.change(screen.getByLabelText("Kurs-Code"), { target: { value: "KMBRTE" } });
    expect(button("Einen Moment")).toBeDisabled();

    await waitFor(() => expect(screen.getByText(CONNECTION_FAILED)).toBeInTheDocument(), { timeout: 10_000 });
    expect(screen.getByRole("button", { name: "Beitreten" })).toBeInTheDocument();
    expect(isOnline()).toBe(false);
    await backOnline();
  });
});
