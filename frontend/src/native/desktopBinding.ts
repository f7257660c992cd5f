// The desktop application's shell injects `window.vantoroShell` (only into pages of its own origin)
// before any script of the page runs; this binding only forwards to it.
import type { NativeTransport } from "./transport";

declare global {
  interface Window {
    vantoroShell?: NativeTransport;
  }
}

const MISSING_SHELL = "Die Vantoro-App ist nicht verbunden.";

function shell(): NativeTransport | undefined {
  return typeof window === "undefined" ? undefined : window.vantoroShell;
}

function call<T>(use: (s: NativeTransport) => Promise<T>): Promise<T> {
  const s = shell();
  return s ? use(s) : Promise.reject(MISSING_SHELL);
}

export const transport: NativeTransport = {
  invoke: (command, args) => call((s) => s.invoke(command, args)),
  listen: (event, handler) => call((s) => s.listen(event, handler)),
  openUrl: (url) => call((s) => s.openUrl(url)),
  window: {
    unminimize: () => call((s) => s.window.unminimize()),
    show: () => call((s) => s.window.show()),
    setFocus: () => call((s) => s.window.setFocus()),
    setAlwaysOnTop: (onTop) => call((s) => s.window.setAlwaysOnTop(onTop)),
  },
  notification: {
    isPermissionGranted: () => call((s) => s.notification.isPermissionGranted()),
    requestPermission: () => call((s) => s.notification.requestPermission()),
    show: (n) => call((s) => s.notification.show(n)),
  },
};
