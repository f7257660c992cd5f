import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { DetectedApp } from "../../domain/service";
import { fakeNative } from "../../native/fakeBinding";
import { AppIconCache } from "./appIcons";
import { CATALOG_APPS } from "./catalog";
import { groupAppsForDisplay } from "./displayApps";
import { RulesOverviewDialog } from "./RulesOverviewDialog";

const exesOf = (...categories: string[]) =>
  CATALOG_APPS.filter((app) => categories.includes(app.category)).map((app) => app.exes[0]);

function open(exes: readonly string[], props: Partial<Parameters<typeof RulesOverviewDialog>[0]> = {}) {
  const onClose = vi.fn();
  render(
    <RulesOverviewDialog
      profileName="Tiefer Fokus"
      appMode="allowlist"
      appGroups={groupAppsForDisplay(exes, [])}
      webMode="blocklist"
      websites={[]}
      onClose={onClose}
      {...props}
    />,
  );
  return onClose;
}

describe("the rules overview", () => {
  it.each([
    ["9 apps in two categories", [...exesOf("notes"), ...exesOf("communication").slice(0, 4)], 2],
    ["8 apps in three categories", [...exesOf("office"), ...exesOf("notes").slice(0, 4), "calc.exe"], 0],
    ["20 apps in one category", Array.from({ length: 20 }, (_, i) => `werkzeug${i}.exe`), 0],
  ])("%s", (_, exes, sections) => {
    open(exes);
    const panel = screen.getByRole("tabpanel");
    expect(within(panel).queryAllByRole("region")).toHaveLength(sections);
    const names = within(panel)
      .getAllByRole("listitem")
      .map((item) => item.textContent);
    expect(names).toHaveLength(exes.length);
    if (sections === 0) expect(names).toEqual([...names].sort(new Intl.Collator("de-CH").compare));
  });

  it("shows the profile, tabs with counts, the empty states and the websites sorted", () => {
    open([], {
      description: "  Nur Lernen  ",
      webMode: "allowlist",
      websites: ["wikipedia.org", "deepl.com", "Ärzte.ch"],
    });
    expect(screen.getByRole("dialog", { name: "Was gilt in dieser Session?" })).toBeInTheDocument();
    expect(screen.getByText("Profil «Tiefer Fokus»")).toBeInTheDocument();
    expect(screen.getByText("Nur Lernen")).toBeInTheDocument();
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((t) => [t.textContent, t.getAttribute("aria-selected")])).toEqual([
      ["Erlaubte Apps0", "true"],
      ["Erlaubte Webseiten3", "false"],
    ]);
    expect(screen.getByText("Keine Apps sind erlaubt.")).toBeInTheDocument();
    expect(screen.getByText("Alle Apps sind gesperrt.")).toBeInTheDocument();
    fireEvent.click(tabs[1]);
    expect(screen.getAllByRole("listitem").map((i) => i.textContent)).toEqual([
      "Ärzte.ch",
      "deepl.com",
      "wikipedia.org",
    ]);
  });

  it("a context line takes the place of the profile name; a long name is cut with its full text as tooltip", () => {
    const long = "Ein Programm mit einem sehr, sehr langen Namen.exe";
    open([long], { context: "Mathe 3a · Frau Keller", webMode: "blocklist" });
    expect(screen.getByText("Mathe 3a · Frau Keller")).toBeInTheDocument();
    expect(screen.queryByText("Profil «Tiefer Fokus»")).toBeNull();
    const name = screen.getByText("Ein programm mit einem sehr, sehr langen namen");
    expect(name).toHaveAttribute("title", name.textContent);
    expect(name).toHaveClass("truncate");
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(document, { key: "Escape" })],
    ["the backdrop", () => fireEvent.mouseDown(screen.getByRole("dialog").parentElement!)],
    ["Schliessen", () => fireEvent.click(screen.getByRole("button", { name: "Schliessen" }))],
  ])("closes on %s", (_, close) => {
    const onClose = open([]);
    close();
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("the app icon cache", () => {
  const DETECTED: DetectedApp[] = [
    { exe: "zoom.exe", name: "Zoom", icon_source: "C:\\Zoom\\zoom.exe" },
    { exe: "spotify.exe", name: "Spotify", icon_source: "shell:AppsFolder\\Spotify" },
  ];

  it("asks once per source, marks sources without an icon, and asks again after a failure", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const fetchIcons = vi.fn(async (sources: string[]) => {
      const reply = (await fakeNative.transport.invoke("get_app_icons", { sources })) as Record<string, string>;
      return reply;
    });
    const cache = new AppIconCache(fetchIcons);
    fakeNative.setRejection("get_app_icons", "WebView nicht bereit");
    await cache.request(["C:\\Zoom\\zoom.exe"]);
    expect(error).toHaveBeenCalledWith("Failed to load app icons:", "WebView nicht bereit");
    expect(cache.icon("C:\\Zoom\\zoom.exe")).toBeUndefined();

    fakeNative.setResult("get_app_icons", { "C:\\Zoom\\zoom.exe": "data:image/png;base64,AAAA" });
    await cache.request(DETECTED.map((d) => d.icon_source!));
    await cache.request(DETECTED.map((d) => d.icon_source!));
    expect(fetchIcons.mock.calls).toEqual([
      [["C:\\Zoom\\zoom.exe"]],
      [["C:\\Zoom\\zoom.exe", "shell:AppsFolder\\Spotify"]],
    ]);
    expect(cache.icon("C:\\Zoom\\zoom.exe")).toBe("data:image/png;base64,AAAA");
    expect(cache.icon("shell:AppsFolder\\Spotify")).toBeUndefined();
  });

  it("the dialog shows a program's own icon once it arrived", async () => {
    fakeNative.setResult("get_app_icons", { "C:\\Zoom\\zoom.exe": "data:image/png;base64,AAAA" });
    open(["zoom.exe"], { appGroups: groupAppsForDisplay(["zoom.exe"], DETECTED) });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fakeNative.callsOf("get_app_icons")).toEqual([{ sources: ["C:\\Zoom\\zoom.exe"] }]);
    expect(screen.getByRole("tabpanel").querySelector("img")).toHaveAttribute("src", "data:image/png;base64,AAAA");
  });
});
