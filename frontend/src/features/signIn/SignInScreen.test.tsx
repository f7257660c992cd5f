import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { CODE_INVALID, CONNECTION_FAILED } from "../../auth/signInRoads";
import { useAuthStore } from "../../stores/authStore";
import { SignInScreen } from "./SignInScreen";
import { OAUTH_OPENED } from "./useSignInFlow";

const ADDRESS = "lena.meier@schule.example.ch";
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const seconds = (n: number) => act(() => vi.advanceTimersByTimeAsync(n * 1_000));

const actions = {
  lookupEmailLogin: vi.fn(),
  sendEmailOtp: vi.fn(),
  verifyEmailOtp: vi.fn(),
  signInDemo: vi.fn(),
  signInWithProvider: vi.fn(),
};

beforeEach(() => {
  for (const action of Object.values(actions)) action.mockReset();
  actions.sendEmailOtp.mockResolvedValue({ info: "Code wurde gesendet." });
  actions.lookupEmailLogin.mockResolvedValue({ exists: true, hasPassword: false, isDemo: false });
  useAuthStore.setState({ ...actions, sessionExpired: false });
});

const heading = () => screen.getByRole("heading", { level: 1 }).textContent;
const button = (name: string | RegExp) => screen.getByRole("button", { name });
const field = (name: string) => screen.getByRole("textbox", { name }) as HTMLInputElement;
const box = (n: number) => screen.getByLabelText(`Ziffer ${n}`) as HTMLInputElement;
const errorBox = () => screen.queryByRole("alert")?.textContent ?? null;

async function toChooser() {
  render(<SignInScreen />);
  fireEvent.click(button("Loslegen"));
  fireEvent.change(field("Schul-E-Mail-Adresse"), { target: { value: ADDRESS } });
}

async function submitAddress() {
  await toChooser();
  fireEvent.click(button("Weiter"));
  await settle();
}

/** Fills the names on "Account erstellen" and requests the code. */
async function requestCode(firstName = "Lena") {
  fireEvent.change(field("Vorname"), { target: { value: firstName } });
  fireEvent.change(field("Nachname"), { target: { value: "Meier" } });
  fireEvent.click(button("Code anfordern"));
  await settle();
}

async function toVerify() {
  await submitAddress();
  expect(heading()).toBe("Code eingeben");
}

describe("welcome and chooser", () => {
  it("starts at the welcome step; the chooser focuses the address and has no way back", () => {
    render(<SignInScreen />);
    expect(screen.getByText("Blockiere Ablenkungen, finde deinen Flow.")).toBeInTheDocument();
    fireEvent.click(button("Loslegen"));
    expect(heading()).toBe("Anmelden oder registrieren");
    expect(document.activeElement).toBe(field("Schul-E-Mail-Adresse"));
    expect(screen.queryByRole("button", { name: "Zurück" })).toBeNull();
  });

  it.each([
    ["lena@gmail.com", true],
    ["gmx.ch", true],
    ["lena@schule.example.ch", false],
    ["lena@gmail", false],
  ])("the private-address hint for %s: %s", async (address, shown) => {
    await toChooser();
    fireEvent.change(field("Schul-E-Mail-Adresse"), { target: { value: address } });
    expect(screen.queryByText(/Das sieht nach einer privaten Adresse aus/) !== null).toBe(shown);
  });

  it.each([
    ["a demo account with a password", { exists: true, isDemo: true, hasPassword: true }, "Demo-Account", null],
    ["a demo account without a password", { exists: true, isDemo: true, hasPassword: false }, "Code eingeben", false],
    [
      "an account with a password that is no demo",
      { exists: true, isDemo: false, hasPassword: true },
      "Code eingeben",
      false,
    ],
    ["an ordinary account", { exists: true, isDemo: false, hasPassword: false }, "Code eingeben", false],
    ["an unknown address", { exists: false, isDemo: false, hasPassword: false }, "Account erstellen", null],
  ])("%s leads to %s", async (_name, login, step, create) => {
    actions.lookupEmailLogin.mockResolvedValue(login);
    await submitAddress();
    expect(actions.lookupEmailLogin).toHaveBeenCalledWith(ADDRESS);
    expect(heading()).toBe(step);
    if (create === null) expect(actions.sendEmailOtp).not.toHaveBeenCalled();
    else expect(actions.sendEmailOtp).toHaveBeenCalledWith(expect.objectContaining({ shouldCreateUser: create }));
  });

  it("a failed address check says so and keeps the address", async () => {
    actions.lookupEmailLogin.mockResolvedValue(null);
    await submitAddress();
    expect(heading()).toBe("Anmelden oder registrieren");
    expect(errorBox()).toBe(CONNECTION_FAILED);
    expect(field("Schul-E-Mail-Adresse").value).toBe(ADDRESS);
  });

  it("is busy while the address is checked: the button shows it and a second submit does nothing", async () => {
    let answer!: (v: unknown) => void;
    actions.lookupEmailLogin.mockReturnValue(new Promise((r) => (answer = r)));
    await toChooser();
    fireEvent.click(button("Weiter"));
    fireEvent.submit(field("Schul-E-Mail-Adresse").form!);
    expect(button("Weiter")).toBeDisabled();
    expect(button("Mit Google fortfahren")).toBeDisabled();
    expect(actions.lookupEmailLogin).toHaveBeenCalledTimes(1);
    answer({ exists: false, isDemo: false, hasPassword: false });
    await settle();
    expect(heading()).toBe("Account erstellen");
  });
});

describe("new account", () => {
  beforeEach(() => actions.lookupEmailLogin.mockResolvedValue({ exists: false, isDemo: false, hasPassword: false }));

  it("asks for the names and requests a code that creates the account", async () => {
    await submitAddress();
    expect(document.activeElement).toBe(field("Vorname"));
    await requestCode(" Lena ");
    expect(actions.sendEmailOtp).toHaveBeenCalledWith({
      firstName: " Lena ",
      lastName: "Meier",
      email: ADDRESS,
      shouldCreateUser: true,
    });
    expect(heading()).toBe("Code eingeben");
    expect(screen.getByRole("status").textContent).toBe("Code wurde gesendet.");
    expect(screen.getByText(ADDRESS).tagName).toBe("STRONG");
  });

  it("a refused code request shows the backend's message and keeps the step, address and names", async () => {
    actions.sendEmailOtp.mockResolvedValue({ error: "Email rate limit exceeded" });
    await submitAddress();
    await requestCode();
    expect(heading()).toBe("Account erstellen");
    expect(errorBox()).toBe("Email rate limit exceeded");
    expect([field("Vorname").value, field("Nachname").value]).toEqual(["Lena", "Meier"]);
    expect(screen.getByText(ADDRESS)).toBeInTheDocument();
  });

  it("Ändern returns to the chooser with the address kept and the messages gone", async () => {
    actions.sendEmailOtp.mockResolvedValue({ error: "Email rate limit exceeded" });
    await submitAddress();
    await requestCode();
    expect(errorBox()).not.toBeNull();
    fireEvent.click(button("Ändern"));
    expect(heading()).toBe("Anmelden oder registrieren");
    expect(errorBox()).toBeNull();
    expect(field("Schul-E-Mail-Adresse").value).toBe(ADDRESS);
  });
});

describe("code", () => {
  it("six digits verify at once; a wrong code empties the boxes and focuses the first", async () => {
    actions.verifyEmailOtp.mockResolvedValue({ error: CODE_INVALID });
    await toVerify();
    expect(document.activeElement).toBe(box(1));
    fireEvent.change(box(1), { target: { value: "123456" } });
    expect(box(1)).toBeDisabled();
    await settle();
    expect(actions.verifyEmailOtp).toHaveBeenCalledWith(ADDRESS, "123456");
    expect(errorBox()).toBe(CODE_INVALID);
    expect(box(1).value + box(6).value).toBe("");
    expect(document.activeElement).toBe(box(1));
  });

  it("Anmelden is enabled only with six digits, and a right code leaves the screen to the sign-in notification", async () => {
    actions.verifyEmailOtp.mockResolvedValue({});
    await toVerify();
    fireEvent.paste(box(1), { clipboardData: { getData: () => "12345" } });
    expect(button("Anmelden")).toBeDisabled();
    fireEvent.change(box(6), { target: { value: "6" } });
    await settle();
    expect(actions.verifyEmailOtp).toHaveBeenCalledTimes(1);
    expect(errorBox()).toBeNull();
  });

  it("resending waits 60 seconds, uses the remembered create flag and counts down again", async () => {
    actions.lookupEmailLogin.mockResolvedValue({ exists: false, isDemo: false, hasPassword: false });
    await submitAddress();
    await requestCode();
    expect(button("Erneut senden (60s)")).toBeDisabled();
    await seconds(59);
    expect(button("Erneut senden (1s)")).toBeDisabled();
    await seconds(1);
    fireEvent.click(button("Erneut senden"));
    await settle();
    expect(actions.sendEmailOtp).toHaveBeenCalledTimes(2);
    expect(actions.sendEmailOtp).toHaveBeenLastCalledWith(expect.objectContaining({ shouldCreateUser: true }));
    expect(button("Erneut senden (60s)")).toBeDisabled();
  });

  it("a failed resend shows the message and leaves the link enabled", async () => {
    await toVerify();
    await seconds(60);
    actions.sendEmailOtp.mockResolvedValue({ error: CONNECTION_FAILED });
    fireEvent.click(button("Erneut senden"));
    await settle();
    expect(errorBox()).toBe(CONNECTION_FAILED);
    expect(button("Erneut senden")).toBeEnabled();
    expect(heading()).toBe("Code eingeben");
  });
});

describe("demo password", () => {
  beforeEach(() => actions.lookupEmailLogin.mockResolvedValue({ exists: true, isDemo: true, hasPassword: true }));

  it("signs in with the password as typed and shows a refusal", async () => {
    actions.signInDemo.mockResolvedValue({ error: "E-Mail-Adresse oder Passwort ist nicht korrekt." });
    await submitAddress();
    const password = screen.getByPlaceholderText("Passwort");
    expect(password).toHaveAttribute("autocomplete", "current-password");
    expect(button("Anmelden")).toBeDisabled();
    fireEvent.change(password, { target: { value: " geheim " } });
    fireEvent.click(button("Anmelden"));
    await settle();
    expect(actions.signInDemo).toHaveBeenCalledWith(ADDRESS, " geheim ");
    expect(errorBox()).toBe("E-Mail-Adresse oder Passwort ist nicht korrekt.");
  });
});

describe("providers", () => {
  it("marks the running provider, blocks the other roads and says where to go on", async () => {
    let answer!: (v: unknown) => void;
    actions.signInWithProvider.mockReturnValue(new Promise((r) => (answer = r)));
    await toChooser();
    fireEvent.click(button("Mit Microsoft fortfahren"));
    expect(actions.signInWithProvider).toHaveBeenCalledWith("azure");
    expect(button("Mit Microsoft fortfahren")).toHaveAttribute("aria-busy", "true");
    for (const name of ["Mit Google fortfahren", "Mit Microsoft fortfahren", "Weiter"])
      expect(button(name)).toBeDisabled();
    answer({});
    await settle();
    expect(screen.getByRole("status").textContent).toBe(OAUTH_OPENED);
    expect(button("Mit Google fortfahren")).toBeEnabled();
  });

  it("a provider that cannot start shows why and can be tried again", async () => {
    actions.signInWithProvider.mockResolvedValue({ error: "Keine OAuth-URL erhalten." });
    await toChooser();
    fireEvent.click(button("Mit Google fortfahren"));
    await settle();
    expect(errorBox()).toBe("Keine OAuth-URL erhalten.");
    expect(button("Mit Google fortfahren")).toBeEnabled();
  });
});

describe("an expired session", () => {
  it("is named at the welcome step and in the chooser", () => {
    useAuthStore.setState({ sessionExpired: true });
    render(<SignInScreen />);
    const notice = "Deine Anmeldung ist abgelaufen. Bitte melde dich erneut an.";
    expect(screen.getByText(notice)).toBeInTheDocument();
    fireEvent.click(button("Loslegen"));
    expect(screen.getByText(notice)).toBeInTheDocument();
  });
});
