import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeNative } from "../../native/fakeBinding";
import { useAppStore } from "../../stores/appStore";
import { useAuthStore } from "../../stores/authStore";
import { SettingsScreen } from "./SettingsScreen";

vi.mock("../../analytics/analytics", async (original) => ({
  ...(await original<typeof import("../../analytics/analytics")>()),
  track: vi.fn(),
}));

const UNREACHABLE = "Der Hintergrunddienst ist nicht erreichbar: Zeitüberschreitung";
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const toggle = (name: string) => screen.getByRole("switch", { name });
const state = (name: string) => toggle(name).getAttribute("aria-checked") === "true";
const notice = () => screen.queryByText(/Mitteilungen sind deaktiviert$/);
const refreshUpcomingClassSessions = vi.fn(async () => {});
const pristine = useAppStore.getState();

beforeEach(() => {
  useAppStore.setState(pristine, true);
  useAppStore.setState({ refreshUpcomingClassSessions });
  refreshUpcomingClassSessions.mockClear();
  useAuthStore.setState({
    user: {
      id: "u1",
      email: "lena@schule.example.ch",
      created_at: "2026-01-01T00:00:00Z",
      app_metadata: {},
      user_metadata: { first_name: "Lena", last_name: "Meier" },
    },
  });
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

async function show() {
  const view = render(<SettingsScreen />);
  await settle();
  return view;
}

describe("SettingsScreen", () => {
  it("fresh: invitations off, reminders and statistics on, autostart shown on and disabled until answered", async () => {
    fakeNative.setDelay("get_autostart_enabled", 500);
    render(<SettingsScreen />);
    expect([state("Einladungen"), state("Vorankündigung"), state("Anonyme Nutzungsstatistik teilen")]).toEqual([
      false,
      true,
      true,
    ]);
    expect(state("Vantoro automatisch starten")).toBe(true);
    expect(toggle("Vantoro automatisch starten")).toBeDisabled();
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(toggle("Vantoro automatisch starten")).toBeEnabled();
    expect(screen.getByText("Lena Meier · lena@schule.example.ch")).toBeInTheDocument();
  });

  it("names an account without a name Unbekannt", async () => {
    useAuthStore.setState({ user: { ...useAuthStore.getState().user!, user_metadata: {} } });
    await show();
    expect(screen.getByText("Unbekannt · lena@schule.example.ch")).toBeInTheDocument();
  });

  it("reads the stored choices each time it is shown", async () => {
    localStorage.setItem("vantoro_notify_invites", "1");
    localStorage.setItem("vantoro_announce_lessons", "0");
    localStorage.setItem("vantoro-analytics-opt-out", "1");
    await show();
    expect([state("Einladungen"), state("Vorankündigung"), state("Anonyme Nutzungsstatistik teilen")]).toEqual([
      true,
      false,
      false,
    ]);
  });

  it.each([
    ["Einladungen", "vantoro_notify_invites", ["1", "0"]],
    ["Vorankündigung", "vantoro_announce_lessons", ["0", "1"]],
    ["Anonyme Nutzungsstatistik teilen", "vantoro-analytics-opt-out", ["1", "0"]],
  ])("the switch %s writes %s", async (name, key, written) => {
    await show();
    const before = state(name);
    fireEvent.click(toggle(name));
    expect(state(name)).toBe(!before);
    expect(localStorage.getItem(key)).toBe(written[0]);
    fireEvent.click(toggle(name));
    expect(localStorage.getItem(key)).toBe(written[1]);
  });

  it("a change of the reminders plans the lesson reminders again", async () => {
    await show();
    fireEvent.click(toggle("Vorankündigung"));
    expect(refreshUpcomingClassSessions).toHaveBeenCalledTimes(1);
  });
});

describe("autostart", () => {
  it("a failed query shows it on and usable", async () => {
    fakeNative.setRejection("get_autostart_enabled", "nicht lesbar");
    await show();
    expect(state("Vantoro automatisch starten")).toBe(true);
    expect(toggle("Vantoro automatisch starten")).toBeEnabled();
  });

  it("off shows the warning until turning it on succeeds; a quick double click sends one command", async () => {
    fakeNative.setResult("get_autostart_enabled", false);
    fakeNative.setDelay("set_autostart_enabled", 1_000);
    await show();
    const warning = "Wenn Vantoro nicht läuft, erreichen dich Fokus-Sessions deiner Lehrperson nicht.";
    expect(screen.getByText(warning)).toBeInTheDocument();
    fireEvent.click(toggle("Vantoro automatisch starten"));
    fireEvent.click(toggle("Vantoro automatisch starten"));
    expect(toggle("Vantoro automatisch starten")).toBeDisabled();
    expect(screen.getByText(warning)).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(fakeNative.callsOf("set_autostart_enabled")).toEqual([{ enabled: true }]);
    expect(state("Vantoro automatisch starten")).toBe(true);
    expect(screen.queryByText(warning)).toBeNull();
  });

  it("a refused change keeps the old state and says why", async () => {
    fakeNative.setRejection("set_autostart_enabled", UNREACHABLE);
    await show();
    fireEvent.click(toggle("Vantoro automatisch starten"));
    await settle();
    expect(fakeNative.callsOf("set_autostart_enabled")).toEqual([{ enabled: false }]);
    expect(state("Vantoro automatisch starten")).toBe(true);
    expect(screen.getByRole("alert").textContent).toBe(`Nicht geändert: ${UNREACHABLE}`);
    expect(toggle("Vantoro automatisch starten")).toBeEnabled();
  });
});

describe("notification notice", () => {
  it("a policy block with both choices off shows nothing; turning reminders on shows the school's text", async () => {
    localStorage.setItem("vantoro_announce_lessons", "0");
    fakeNative.setResult("get_notification_block", "policy");
    await show();
    expect(notice()).toBeNull();
    fireEvent.click(toggle("Vorankündigung"));
    expect(notice()?.textContent).toBe("Mitteilungen sind deaktiviert");
    expect(screen.getByText("Deine Schule hat Mitteilungen auf diesem Gerät ausgeschaltet.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Windows-Einstellungen" })).toBeNull();
  });

  it.each(["user", "app"])("a %s block points to the Windows settings", async (block) => {
    fakeNative.setResult("get_notification_block", block);
    await show();
    expect(notice()?.textContent).toBe("Windows-Mitteilungen sind deaktiviert");
    expect(
      screen.getByText(
        "Windows zeigt derzeit keine Mitteilungen von Vantoro an. Erlaube Mitteilungen in den Windows-Einstellungen.",
      ),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Windows-Einstellungen" }));
    expect(fakeNative.openedUrls).toEqual(["ms-settings:notifications"]);
  });

  it("is asked again whenever the window gets the focus; an unreadable setting counts as none", async () => {
    fakeNative.setRejection("get_notification_block", "Zugriff verweigert");
    await show();
    expect(notice()).toBeNull();
    expect(console.warn).toHaveBeenCalledWith("Notification setting unreadable:", "Zugriff verweigert");
    fakeNative.setResult("get_notification_block", "user");
    await act(async () => void window.dispatchEvent(new Event("focus")));
    await settle();
    expect(fakeNative.callsOf("get_notification_block")).toHaveLength(2);
    expect(notice()).not.toBeNull();
  });
});

describe("protection, links and deletion", () => {
  it.each([
    ["healthy", "Aktiv, Webseiten werden in Sessions blockiert", "Verwalten"],
    ["attention", "Nicht aktiv, Schutz einrichten", "Einrichten"],
  ] as const)("protection %s: %s with %s, which opens the setup as asked for", async (overall, text, label) => {
    useAppStore.setState({ protectionHealth: { ...pristine.protectionHealth, overall } });
    await show();
    expect(screen.getByText(text)).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: label }));
    expect(useAppStore.getState()).toMatchObject({ extSetupOpen: true, extSetupAuto: false });
  });

  it("opens the support and privacy pages and the deletion dialog", async () => {
    await show();
    fireEvent.click(screen.getByRole("button", { name: "Erweiterung entfernen" }));
    fireEvent.click(screen.getByRole("button", { name: "Datenschutzerklärung" }));
    expect(fakeNative.openedUrls).toEqual(["http://127.0.0.1:54324/support", "http://127.0.0.1:54324/privacy.html"]);
    fireEvent.click(screen.getByRole("button", { name: "Account und alle Daten löschen" }));
    expect(screen.getByRole("alertdialog", { name: "Account löschen?" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Abbrechen" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("a disabled switch ignores clicks", async () => {
    fakeNative.setDelay("get_autostart_enabled", Infinity);
    render(<SettingsScreen />);
    fireEvent.click(toggle("Vantoro automatisch starten"));
    await settle();
    expect(fakeNative.callsOf("set_autostart_enabled")).toEqual([]);
  });
});
