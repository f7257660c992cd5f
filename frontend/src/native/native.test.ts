import { afterEach, describe, expect, it, vi } from "vitest";
import { COMMAND_NAMES, EVENT_NAMES } from "./commands";
import { fakeNative } from "./fakeBinding";
import {
  bringWindowToFront,
  invoke,
  invokeLogged,
  listen,
  listenUntilReleased,
  notificationsAllowed,
  openUrl,
  openUrlInBrowser,
  uiLog,
} from "./native";

const flush = () => vi.advanceTimersByTimeAsync(0);

describe("invoke", () => {
  it("sends the camelCase arguments and resolves with the result", async () => {
    await expect(
      invoke("start_allowlist_mode", { allowedApps: ["winword.exe"], timerSeconds: 1500, lockType: "timer" }),
    ).resolves.toBe("Allowlist aktiviert");
    expect(fakeNative.calls).toEqual([
      {
        command: "start_allowlist_mode",
        args: { allowedApps: ["winword.exe"], timerSeconds: 1500, lockType: "timer" },
      },
    ]);
  });

  it("calls a command without parameters with an empty object", async () => {
    await invoke("end_session");
    expect(fakeNative.callsOf("end_session")).toEqual([{}]);
  });

  it("rejects with the desktop application's text unchanged", async () => {
    fakeNative.setRejection("end_session", "Während einer Lektion gelten die Regeln der Lehrperson.");
    await expect(invoke("end_session")).rejects.toBe("Während einer Lektion gelten die Regeln der Lehrperson.");
    fakeNative.setRejection("lesson_join", "not_joined");
    await expect(invoke("lesson_join", { student: "s", sessionId: "x", auto: true })).rejects.toBe("not_joined");
  });
});

describe("uiLog and invokeLogged", () => {
  afterEach(() => vi.restoreAllMocks());

  it("uiLog writes the console line and returns normally when the log cannot be written", async () => {
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    fakeNative.setRejection("write_ui_log", "Log open failed: Zugriff verweigert");
    expect(uiLog("[Lektion] Beitritt fehlgeschlagen: x")).toBeUndefined();
    await flush();
    expect(info).toHaveBeenCalledWith("[Lektion] Beitritt fehlgeschlagen: x");
    expect(fakeNative.callsOf("write_ui_log")).toEqual([{ message: "[Lektion] Beitritt fehlgeschlagen: x" }]);
  });

  it("invokeLogged turns a failure into exactly one UI log line and a result-less completion", async () => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    fakeNative.setRejection("refresh_lesson", "Background-Service nicht erreichbar.");
    await expect(invokeLogged("refresh_lesson")).resolves.toBeUndefined();
    expect(fakeNative.callsOf("write_ui_log")).toEqual([
      { message: "[Logbuch] refresh_lesson fehlgeschlagen: Background-Service nicht erreichbar." },
    ]);
  });

  it("invokeLogged passes a result through and logs nothing on success", async () => {
    fakeNative.setResult("get_autostart_enabled", false);
    await expect(invokeLogged("get_autostart_enabled")).resolves.toBe(false);
    expect(fakeNative.callsOf("write_ui_log")).toEqual([]);
  });
});

describe("events", () => {
  it("delivers payloads until released", async () => {
    const seen: unknown[] = [];
    const release = await listen("app-blocked", (name) => seen.push(name));
    fakeNative.emit("app-blocked", "steam.exe");
    release();
    fakeNative.emit("app-blocked", "discord.exe");
    expect(seen).toEqual(["steam.exe"]);
    expect(fakeNative.listenerCount("app-blocked")).toBe(0);
  });

  it("a release before the subscription completed still ends it", async () => {
    const seen: unknown[] = [];
    const release = listenUntilReleased("lesson-changed", (l) => seen.push(l));
    release();
    await flush();
    fakeNative.emit("lesson-changed", null);
    expect(seen).toEqual([]);
    expect(fakeNative.listenerCount("lesson-changed")).toBe(0);
  });

  it("the fake emits every event of the table", async () => {
    for (const event of EVENT_NAMES) {
      const seen: unknown[] = [];
      const release = await listen(event, (p) => seen.push(p));
      fakeNative.emit(event, "x");
      release();
      expect(seen, event).toEqual(["x"]);
    }
  });
});

describe("the fake desktop application", () => {
  it("answers every command of the table", async () => {
    for (const command of COMMAND_NAMES) {
      await fakeNative.transport.invoke(command, {});
    }
    expect(fakeNative.calls.map((c) => c.command)).toEqual([...COMMAND_NAMES]);
  });

  it("answers with per-test results, rejections and delays", async () => {
    fakeNative.setResult("get_session_status", { active: true, timer_remaining: 90, was_restarted: false });
    fakeNative.setDelay("get_session_status", 2_000);
    let status: unknown = null;
    void invoke("get_session_status").then((s) => (status = s));
    await vi.advanceTimersByTimeAsync(1_999);
    expect(status).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(status).toEqual({ active: true, timer_remaining: 90, was_restarted: false });

    fakeNative.setResult("get_plan", (args: Record<string, unknown>) => ({
      snapshot: null,
      error: String(args.student),
    }));
    await expect(invoke("get_plan", { student: "abc", refresh: true })).resolves.toEqual({
      snapshot: null,
      error: "abc",
    });
  });
});

describe("framework services", () => {
  afterEach(() => vi.restoreAllMocks());

  it("brings the window to the front: unminimise, show, focus", async () => {
    await bringWindowToFront();
    expect(fakeNative.windowCalls).toEqual(["unminimize", "show", "setFocus"]);
  });

  it("a failing step ends the sequence with a console warning", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    fakeNative.setWindowFailure("show");
    await expect(bringWindowToFront()).resolves.toBeUndefined();
    expect(fakeNative.windowCalls).toEqual(["unminimize", "show"]);
    expect(warn).toHaveBeenCalledWith("Window focus failed:", "show fehlgeschlagen");
  });

  it("the URL opener rejects to the caller", async () => {
    fakeNative.setOpenUrlRejection("Nicht erlaubt");
    await expect(openUrl("ms-settings:privacy")).rejects.toBe("Nicht erlaubt");
  });

  it("opens a page in a browser without a profile key, and falls back to the opener", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await openUrlInBrowser("chrome.exe", "https://example.org/x");
    expect(fakeNative.callsOf("open_url_in_browser")).toEqual([{ exe: "chrome.exe", url: "https://example.org/x" }]);
    expect(fakeNative.openedUrls).toEqual([]);

    fakeNative.setRejection("open_url_in_browser", "Unbekanntes Profil: Profile 9");
    await openUrlInBrowser("chrome.exe", "https://example.org/y", "Profile 9");
    expect(fakeNative.callsOf("open_url_in_browser")[1]).toEqual({
      exe: "chrome.exe",
      url: "https://example.org/y",
      profile: "Profile 9",
    });
    expect(fakeNative.openedUrls).toEqual(["https://example.org/y"]);
  });

  it("asks the framework about notifications only while the web view has not decided", async () => {
    const webView = { permission: "default" };
    vi.stubGlobal("Notification", webView);
    fakeNative.notificationPermission = "denied";
    await expect(notificationsAllowed()).resolves.toBe(false);
    fakeNative.notificationPermission = "granted";
    await expect(notificationsAllowed()).resolves.toBe(true);
    webView.permission = "denied";
    await expect(notificationsAllowed()).resolves.toBe(false);
    vi.unstubAllGlobals();
  });
});
