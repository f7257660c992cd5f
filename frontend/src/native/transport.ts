// The one way from the page to the desktop application. Two bindings implement it: the desktop
// application's shell (desktopBinding) and the scriptable fake of test builds (fakeBinding); the
// build picks one through the "@native-binding" alias.

export type Release = () => void;

export interface NativeWindow {
  unminimize(): Promise<void>;
  show(): Promise<void>;
  setFocus(): Promise<void>;
  setAlwaysOnTop(onTop: boolean): Promise<void>;
}

export interface NativeNotifications {
  isPermissionGranted(): Promise<boolean>;
  requestPermission(): Promise<NotificationPermission>;
  show(notification: { title: string; body: string }): Promise<void>;
}

export interface NativeTransport {
  /** Resolves with the command's JSON result or rejects with its plain German error text. */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Resolves, once subscribed, with the function that ends the subscription. */
  listen(event: string, handler: (payload: unknown) => void): Promise<Release>;
  /** Hands the address to the system's default handler. */
  openUrl(url: string): Promise<void>;
  window: NativeWindow;
  notification: NativeNotifications;
}
