import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { DetectedApp } from "../../domain/service";
import type { FocusProfile } from "../../domain/types";
import { fakeNative } from "../../native/fakeBinding";
import { useAppStore } from "../../stores/appStore";
import { ProfileEditor } from "./ProfileEditor";
import { focusProfile } from "../../test/profiles";

const ENV = "127.0.0.1";
const pristine = useAppStore.getState();
const store = () => useAppStore.getState();
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const stored = () => (fakeNative.profileStore.file(ENV, "u1") as { profiles: FocusProfile[] }).profiles;

function profile(id: string, name: string, extra: Partial<FocusProfile> = {}): FocusProfile {
  return focusProfile({ id, name, color: "teal", iconName: "Zap", ...extra });
}

function openEditor(profiles: FocusProfile[], profileId: string | null, detectedApps: DetectedApp[] = []) {
  useAppStore.setState(pristine, true);
  fakeNative.profileStore.enable({ files: { [`${ENV}/u1`]: { version: 1, profiles } } });
  useAppStore.setState({
    _autoJoinUserId: "u1",
    profiles,
    activeProfileId: profiles[0]?.id ?? null,
    profileEditor: { profileId, dirty: false },
    detectedApps,
  });
  return render(<ProfileEditor />);
}

const nameField = () => screen.getByRole("textbox", { name: "Profilname" });
const saveBar = () => screen.queryByRole("region", { name: "Speichern" });
const section = (name: string) => fireEvent.click(screen.getByRole("button", { name: new RegExp(`^${name}`) }));
const group = (name: string) => screen.getByRole("region", { name });
const unfold = (name: string) => fireEvent.click(screen.getByRole("button", { name: `${name} aufklappen` }));
const listTitle = (title: string) => screen.getByRole("heading", { name: new RegExp(`^${title}`) }).textContent;

function typeCustom(label: string, text: string) {
  const field = screen.getByRole("textbox", { name: label });
  fireEvent.change(field, { target: { value: text } });
  fireEvent.keyDown(field, { key: "Enter" });
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("a new profile", () => {
  it("needs a name, is created with a fresh id and the shield, and becomes the selected profile", async () => {
    openEditor([profile("a", "Eins")], null);
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Neues Profil");
    expect(within(saveBar()!).getByText("Das Profil braucht noch einen Namen.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Profil erstellen" })).toBeDisabled();

    fireEvent.change(nameField(), { target: { value: "  Prüfung  " } });
    fireEvent.change(screen.getByRole("textbox", { name: "Beschreibung" }), { target: { value: " Nur lernen " } });
    fireEvent.click(screen.getByRole("radio", { name: "Violett" }));
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Prüfung");
    expect(within(saveBar()!).getByText("Neues Profil")).toBeInTheDocument();
    expect(store().profileEditor?.dirty).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: "Profil erstellen" }));
    expect(screen.getByRole("button", { name: "Speichert …" })).toBeDisabled();
    await settle();
    const created = stored()[1];
    expect(created).toMatchObject({ name: "Prüfung", description: "Nur lernen", color: "purple", iconName: "Shield" });
    expect(created.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(store()).toMatchObject({ profileEditor: null, activeProfileId: created.id });
  });

  it("Abbrechen closes it without storing anything", () => {
    openEditor([], null);
    fireEvent.click(screen.getByRole("button", { name: "Abbrechen" }));
    expect(store().profileEditor).toBeNull();
    expect(fakeNative.callsOf("write_own_profiles")).toEqual([]);
  });

  it("scans the installed programs when it opens without a list", async () => {
    fakeNative.setResult("get_installed_apps", [{ exe: "zoom.exe", name: "Zoom" }]);
    openEditor([], null);
    await settle();
    expect(fakeNative.callsOf("get_installed_apps")).toHaveLength(1);
    expect(store().detectedApps).toEqual([{ exe: "zoom.exe", name: "Zoom" }]);
  });
});

describe("a stored profile", () => {
  it("is not dirty with its saved name and spaces around it, or with its lists reordered", () => {
    openEditor([profile("a", "Eins", { appExceptions: ["zoom.exe", "steam.exe"] })], "a");
    expect(saveBar()).toBeNull();
    fireEvent.change(nameField(), { target: { value: "  Eins " } });
    expect(saveBar()).toBeNull();
    expect(store().profileEditor?.dirty).toBe(false);
    fireEvent.change(nameField(), { target: { value: "Eins!" } });
    expect(within(saveBar()!).getByText("Ungespeicherte Änderungen")).toBeInTheDocument();
    expect(store().profileEditor?.dirty).toBe(true);
  });

  it("a failed save keeps the working copy; Verwerfen returns to the saved one", async () => {
    openEditor([profile("a", "Eins")], "a");
    fakeNative.setRejection("write_own_profiles", "Datenträger voll");
    fireEvent.change(nameField(), { target: { value: "Zwei" } });
    fireEvent.click(screen.getByRole("button", { name: "Speichern" }));
    await settle();
    expect(within(saveBar()!).getByRole("alert")).toHaveTextContent("Nicht gespeichert. Erneut versuchen.");
    expect(nameField()).toHaveValue("Zwei");
    expect(stored()[0].name).toBe("Eins");

    fireEvent.click(screen.getByRole("button", { name: "Verwerfen" }));
    expect(nameField()).toHaveValue("Eins");
    expect(saveBar()).toBeNull();
  });

  it("a save keeps the editor open with the saved copy as the new baseline and keeps members it does not know", async () => {
    openEditor([profile("a", "Eins", { ipadVaults: ["lernen"] })], "a");
    fireEvent.change(nameField(), { target: { value: " Zwei " } });
    fireEvent.click(screen.getByRole("button", { name: "Speichern" }));
    await settle();
    expect(stored()[0]).toMatchObject({ id: "a", name: "Zwei", iconName: "Zap", ipadVaults: ["lernen"] });
    expect(saveBar()).toBeNull();
    expect(store().profileEditor).toEqual({ profileId: "a", dirty: false });
  });

  it("asks before deleting; a failure leaves a notice, a success closes the editor", async () => {
    openEditor([profile("a", "  Eins "), profile("b", "Zwei")], "a");
    fireEvent.click(screen.getByRole("button", { name: "Löschen" }));
    const dialog = screen.getByRole("alertdialog", { name: "«Eins» löschen?" });
    expect(within(dialog).getByText("Das lässt sich nicht rückgängig machen.")).toBeInTheDocument();
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Abbrechen" }));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("alertdialog")).toBeNull();

    fakeNative.setRejection("write_own_profiles", "Datenträger voll");
    fireEvent.click(screen.getByRole("button", { name: "Löschen" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Löschen" }));
    expect(screen.getByTestId("confirm-spinner")).toBeInTheDocument();
    await settle();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.getByRole("alert")).toHaveTextContent("Nicht gelöscht. Erneut versuchen.");

    fakeNative.setRejection("write_own_profiles", null);
    fireEvent.click(screen.getByRole("button", { name: "Löschen" }));
    expect(screen.getByText("Nicht gelöscht. Erneut versuchen.")).toBeInTheDocument();
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Löschen" }));
    expect(screen.queryByText("Nicht gelöscht. Erneut versuchen.")).toBeNull();
    await settle();
    expect(stored().map((p) => p.id)).toEqual(["b"]);
    expect(store()).toMatchObject({ profileEditor: null, activeProfileId: "b" });
  });

  it("asks before a tab change throws the edits away", () => {
    openEditor([profile("a", "Eins")], "a");
    fireEvent.change(nameField(), { target: { value: "Eins neu" } });
    fireEvent.click(screen.getByRole("button", { name: "Dashboard" }));
    const dialog = screen.getByRole("alertdialog", { name: "Änderungen verwerfen?" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Abbrechen" }));
    expect(nameField()).toHaveValue("Eins neu");
    act(() => store().setActiveTab("school"));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Verwerfen" }));
    expect(store()).toMatchObject({ activeTab: "school", profileEditor: null });
  });
});

describe("the apps section", () => {
  const TEN = [
    "steam.exe",
    "discord.exe",
    "spotify.exe",
    "roblox.exe",
    "vlc.exe",
    "telegram.exe",
    "signal.exe",
    "whatsapp.exe",
    "epicgameslauncher.exe",
    "minecraftlauncher.exe",
  ];

  it("switching the rule of a filled list asks; Wechseln empties it, Abbrechen keeps both", () => {
    openEditor([profile("a", "Eins", { appExceptions: TEN })], "a");
    section("Apps");
    expect(listTitle("Gesperrte Programme")).toBe("Gesperrte Programme10");
    fireEvent.click(screen.getByRole("radio", { name: /^Alles gesperrt, ausser …/ }));
    fireEvent.click(within(screen.getByRole("alertdialog", { name: "Regel wechseln?" })).getByText("Abbrechen"));
    expect(screen.getByRole("radio", { name: /^Alles offen, ausser …/ })).toHaveAttribute("aria-checked", "true");
    expect(listTitle("Gesperrte Programme")).toBe("Gesperrte Programme10");

    fireEvent.click(screen.getByRole("radio", { name: /^Alles gesperrt, ausser …/ }));
    fireEvent.click(screen.getByRole("button", { name: "Wechseln" }));
    expect(listTitle("Erlaubte Programme")).toBe("Erlaubte Programme0");
    expect(screen.getByText(/Kein Programm erlaubt\. Während der Session ist alles gesperrt/)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /^Apps/ })).toHaveTextContent("AppsAlle gesperrt");
  });

  it("an empty list switches at once", () => {
    openEditor([profile("a", "Eins")], "a");
    section("Apps");
    fireEvent.click(screen.getByRole("radio", { name: /^Alles gesperrt, ausser …/ }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(listTitle("Erlaubte Programme")).toBe("Erlaubte Programme0");
  });

  it("a catalog app with three executables is added whole and counted once; the group shows mixed", () => {
    openEditor([profile("a", "Eins")], "a", [
      { exe: "CalculatorApp.exe", name: "Rechner" },
      { exe: "geogebra.exe", name: "GeoGebra Classic" },
    ]);
    section("Apps");
    const learning = group("Mathe & Lernen");
    expect(within(learning).getByText("0 von 2")).toBeInTheDocument();
    unfold("Mathe & Lernen");
    const calculator = within(learning).getByRole("checkbox", { name: "Taschenrechner" });
    expect(calculator.closest("label")).toHaveAttribute("title", "calc.exe, calculator.exe, calculatorapp.exe");
    fireEvent.click(calculator);
    expect(listTitle("Gesperrte Programme")).toBe("Gesperrte Programme1");
    fireEvent.click(screen.getByRole("button", { name: "Mathe & Lernen einklappen" }));
    expect(within(learning).getByText("Taschenrechner")).toBeInTheDocument();
    expect(within(learning).getByText("1 von 2")).toBeInTheDocument();
    expect(within(learning).getByRole("checkbox", { name: "Mathe & Lernen: alle" })).toHaveProperty(
      "indeterminate",
      true,
    );
    fireEvent.click(within(learning).getByRole("checkbox", { name: "Mathe & Lernen: alle" }));
    expect(within(learning).getByText("2 von 2")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Speichern" }));
  });

  it("sorts installed programs outside the catalog under Weitere Programme and typed unknown ones as chips", () => {
    openEditor([profile("a", "Eins")], "a", [
      { exe: "MyTool.exe", name: "Mein Werkzeug" },
      { exe: "zoom.exe", name: "Zoom" },
    ]);
    section("Apps");
    unfold("Weitere Programme");
    fireEvent.click(within(group("Weitere Programme")).getByRole("checkbox", { name: "Mein Werkzeug" }));
    const label = "Eigenes Programm sperren";
    typeCustom(label, "Tool");
    expect(screen.getByRole("button", { name: "tool.exe entfernen" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "mytool.exe entfernen" })).toBeNull();
    expect(screen.getByRole("textbox", { name: label })).toHaveValue("");
    typeCustom(label, "C:\\Tools\\TOOL.exe");
    expect(screen.getByRole("alert")).toHaveTextContent("tool.exe ist schon in der Liste.");
    typeCustom(label, "mein tool");
    expect(screen.getByRole("alert")).toHaveTextContent("Das ist kein gültiger Programmname. Beispiel: Zoom.exe");
    fireEvent.change(screen.getByRole("textbox", { name: label }), { target: { value: "x" } });
    expect(screen.queryByRole("alert")).toBeNull();
    expect(listTitle("Gesperrte Programme")).toBe("Gesperrte Programme2");
    fireEvent.click(screen.getByRole("button", { name: "tool.exe entfernen" }));
    expect(listTitle("Gesperrte Programme")).toBe("Gesperrte Programme1");
    fireEvent.click(screen.getByRole("button", { name: "Wie finde ich den Namen?" }));
    expect(screen.getByText(/Task-Manager \(Strg \+ Umschalt \+ Esc\)/)).toBeInTheDocument();
  });

  it("shows Word under Nicht auf diesem Gerät while the saved profile names it", async () => {
    openEditor([profile("a", "Eins", { appExceptions: ["winword.exe"] })], "a", [{ exe: "zoom.exe", name: "Zoom" }]);
    section("Apps");
    unfold("Nicht auf diesem Gerät");
    fireEvent.click(within(group("Nicht auf diesem Gerät")).getByRole("checkbox", { name: "Word" }));
    expect(within(group("Nicht auf diesem Gerät")).getByRole("checkbox", { name: "Word" })).not.toBeChecked();
    fireEvent.click(screen.getByRole("button", { name: "Speichern" }));
    await settle();
    expect(screen.queryByRole("region", { name: "Nicht auf diesem Gerät" })).toBeNull();
  });

  it("searches programs by name, executable or group, and Escape clears the search", () => {
    openEditor([profile("a", "Eins")], "a", [
      { exe: "zoom.exe", name: "Zoom" },
      { exe: "ms-teams.exe", name: "Teams" },
      { exe: "steam.exe", name: "Steam" },
    ]);
    section("Apps");
    const search = screen.getByRole("searchbox", { name: "Programme suchen" });
    fireEvent.change(search, { target: { value: "ZOOM" } });
    expect(screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"))).toEqual(["Kommunikation"]);
    expect(
      screen.getAllByRole("checkbox").map((c) => c.getAttribute("aria-label") ?? c.closest("label")?.textContent),
    ).toEqual(["Zoom"]);
    fireEvent.change(search, { target: { value: "gaming" } });
    expect(within(group("Gaming")).getByRole("checkbox", { name: "Steam" })).toBeInTheDocument();
    fireEvent.change(search, { target: { value: "photoshop" } });
    expect(
      screen.getByText("Kein Programm gefunden. Du kannst es unten als eigenes Programm sperren."),
    ).toBeInTheDocument();
    fireEvent.keyDown(search, { key: "Escape" });
    expect(search).toHaveValue("");
    expect(screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"))).toEqual(["Kommunikation", "Gaming"]);
  });

  it("shows grey rows while the scan runs and the notice when it found nothing", () => {
    openEditor([profile("a", "Eins")], "a");
    act(() => useAppStore.setState({ detectedAppsLoading: true }));
    section("Apps");
    expect(screen.getAllByTestId("app-placeholder")).toHaveLength(4);
    act(() => useAppStore.setState({ detectedAppsLoading: false }));
    expect(screen.getByText("Keine Programme erkannt. Du kannst sie unten von Hand eintragen.")).toBeInTheDocument();
  });
});

describe("the websites section", () => {
  it("keeps a list per rule, offers the rule's presets and takes typed domains", () => {
    openEditor([profile("a", "Eins", { webAllowed: ["schule.example.ch"] })], "a");
    section("Websites");
    expect(listTitle("Gesperrte Websites")).toBe("Gesperrte Websites0");
    unfold("Social Media");
    fireEvent.click(screen.getByRole("checkbox", { name: "tiktok.com" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Video & Streaming: alle" }));
    expect(listTitle("Gesperrte Websites")).toBe("Gesperrte Websites9");
    expect(screen.getByRole("button", { name: /^Websites/ })).toHaveTextContent("Offen, 9 gesperrt");
    typeCustom("Eigene Domain sperren", "https://www.Spiele.example.ch/neu");
    expect(screen.getByRole("button", { name: "spiele.example.ch entfernen" })).toBeInTheDocument();
    typeCustom("Eigene Domain sperren", "tiktok.com");
    expect(screen.getByRole("alert")).toHaveTextContent("tiktok.com ist schon in der Liste.");
    typeCustom("Eigene Domain sperren", "localhost");
    expect(screen.getByRole("alert")).toHaveTextContent("Das ist keine gültige Domain. Beispiel: example.com");

    fireEvent.click(screen.getByRole("radio", { name: /^Alles gesperrt, ausser …/ }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(listTitle("Erlaubte Websites")).toBe("Erlaubte Websites1");
    expect(screen.getByRole("button", { name: "schule.example.ch entfernen" })).toBeInTheDocument();
    expect(screen.getByRole("region", { name: "Recherche" })).toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Social Media" })).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: /^Alles offen, ausser …/ }));
    expect(listTitle("Gesperrte Websites")).toBe("Gesperrte Websites10");
  });

  it("searches presets and points an app allowlist without a browser to the apps", () => {
    openEditor(
      [profile("a", "Eins", { appMode: "allowlist", appExceptions: ["winword.exe"], webMode: "allowlist" })],
      "a",
    );
    section("Websites");
    expect(screen.getByText(/Auf Windows ist kein Browser erlaubt/)).toBeInTheDocument();
    const search = screen.getByRole("searchbox", { name: "Websites im Katalog suchen" });
    fireEvent.change(search, { target: { value: "https://www.DeepL.com/translator" } });
    expect(screen.getAllByRole("checkbox").map((c) => c.closest("label")?.textContent)).toEqual(["deepl.com"]);
    fireEvent.change(search, { target: { value: "mathe" } });
    expect(screen.getAllByRole("checkbox").map((c) => c.closest("label")?.textContent)).toEqual([
      "geogebra.org",
      "desmos.com",
    ]);
    fireEvent.change(search, { target: { value: "nirgends.example" } });
    expect(
      screen.getByText("Keine Website gefunden. Du kannst sie unten als eigene Domain eintragen."),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Browser wählen" }));
    expect(screen.getByRole("heading", { name: "Apps", level: 2 })).toBeInTheDocument();
    expect(
      screen.getByText("Kein Browser erlaubt. Während der Session sind keine Websites erreichbar."),
    ).toBeInTheDocument();
  });
});
