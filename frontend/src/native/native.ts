// The command layer: commands, the UI log, events and the framework services the front end uses.
import { transport } from "@native-binding";
import type { CommandArgs, CommandName, CommandResult, EventName, EventTable } from "./commands";
import type { Release } from "./transport";

export type { Release } from "./transport";

/** A rejection's error value as the text the front end shows or logs. */
export function errorText(error: unknown): string {
  return String(error);
}

/** Calls a command; rejects with the desktop application's plain error text. */
export async function invoke<C extends CommandName>(
  command: C,
  ...rest: keyof CommandArgs<C> extends never ? [args?: CommandArgs<C>] : [args: CommandArgs<C>]
): Promise<CommandResult<C>> {
  const args = (rest[0] ?? {}) as Record<string, unknown>;
  try {
    return (await transport.invoke(command, args)) as CommandResult<C>;
  } catch (error) {
    throw errorText(error);
  }
}

/** Writes one line to the console and to the desktop application's UI log; never fails. */
export function uiLog(message: string): void {
  console.info(message);
  try {
    transport.invoke("write_ui_log", { message }).catch(() => {});
  } catch {
    // Logging must never disturb a flow.
  }
}

/** Calls a command whose failure is only logged: the caller goes on as after a result-less success. */
export async function invokeLogged<C extends CommandName>(
  command: C,
  ...rest: keyof CommandArgs<C> extends never ? [args?: CommandArgs<C>] : [args: CommandArgs<C>]
): Promise<CommandResult<C> | undefined> {
  try {
    return await invoke(command, ...rest);
  } catch (error) {
    uiLog(`[Logbuch] ${command} fehlgeschlagen: ${errorText(error)}`);
    return undefined;
  }
}

/** Subscribes to an event of the desktop application; resolves with the release function. */
export function listen<E extends EventName>(event: E, handler: (payload: EventTable[E]) => void): Promise<Release> {
  return transport.listen(event, (payload) => handler(payload as EventTable[E]));
}

/**
 * Subscribes for as long as the returned function is not called; a release that comes before the
 * subscription completed ends it as soon as it does.
 */
export function listenUntilReleased<E extends EventName>(event: E, handler: (payload: EventTable[E]) => void): Release {
  let released = false;
  let release: Release | null = null;
  listen(event, (payload) => {
    if (!released) handler(payload);
  }).then(
    (r) => {
      if (released) r();
      else release = r;
    },
    (error) => console.warn(`Listening to ${event} failed:`, error),
  );
  return () => {
    released = true;
    release?.();
    release = null;
  };
}

/** Opens the address with the system's default handler; a failure rejects to the caller. */
export async function openUrl(url: string): Promise<void> {
  try {
    await transport.openUrl(url);
  } catch (error) {
    throw errorText(error);
  }
}

/** Un-minimises, shows and focuses the window, in this order; a failing step ends the sequence. */
export async function bringWindowToFront(): Promise<void> {
  try {
    await transport.window.unminimize();
    await transport.window.show();
    await transport.window.setFocus();
  } catch (error) {
    console.warn("Window focus failed:", error);
  }
}

/** Whether system notifications may be shown: the web view's decision, else the framework's. */
export async function notificationsAllowed(): Promise<boolean> {
  const permission = typeof Notification === "undefined" ? "default" : Notification.permission;
  if (permission === "granted") return true;
  if (permission === "denied") return false;
  return transport.notification.isPermissionGranted();
}

export function requestNotificationPermission(): Promise<NotificationPermission> {
  return transport.notification.requestPermission();
}

export function showNotification(title: string, body: string): Promise<void> {
  return transport.notification.show({ title, body });
}

/** Opens a page in a chosen browser profile; when that fails, with the system's default handler. */
export async function openUrlInBrowser(exe: string, url: string, profile?: string): Promise<void> {
  try {
    await invoke("open_url_in_browser", profile === undefined ? { exe, url } : { exe, url, profile });
  } catch (error) {
    console.warn("open_url_in_browser failed:", error);
    await openUrl(url);
  }
}
