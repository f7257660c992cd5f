import { afterEach, describe, expect, it, vi } from "vitest";
import { transport } from "./desktopBinding";
import type { NativeTransport } from "./transport";

afterEach(() => {
  delete window.vantoroShell;
});

describe("desktop binding", () => {
  it("forwards every call to the shell the desktop application injects", async () => {
    const shell = {
      invoke: vi.fn(async () => "Session beendet"),
      listen: vi.fn(async () => () => {}),
      openUrl: vi.fn(async () => {}),
      window: {
        unminimize: vi.fn(async () => {}),
        show: vi.fn(async () => {}),
        setFocus: vi.fn(async () => {}),
        setAlwaysOnTop: vi.fn(async () => {}),
      },
      notification: {
        isPermissionGranted: vi.fn(async () => true),
        requestPermission: vi.fn(async () => "granted" as const),
        show: vi.fn(async () => {}),
      },
    } satisfies NativeTransport;
    window.vantoroShell = shell;
    await expect(transport.invoke("end_session", {})).resolves.toBe("Session beendet");
    expect(shell.invoke).toHaveBeenCalledWith("end_session", {});
    const handler = () => {};
    await transport.listen("lesson-changed", handler);
    expect(shell.listen).toHaveBeenCalledWith("lesson-changed", handler);
    await transport.window.setAlwaysOnTop(true);
    expect(shell.window.setAlwaysOnTop).toHaveBeenCalledWith(true);
    await transport.notification.show({ title: "T", body: "B" });
    expect(shell.notification.show).toHaveBeenCalledWith({ title: "T", body: "B" });
  });

  it("without the shell every call rejects with a plain text", async () => {
    await expect(transport.invoke("get_lesson", {})).rejects.toBe("Die Vantoro-App ist nicht verbunden.");
    await expect(transport.openUrl("https://example.org")).rejects.toBe("Die Vantoro-App ist nicht verbunden.");
  });
});
