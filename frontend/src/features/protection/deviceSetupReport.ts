// Tells the backend which browsers on this device still lack the extension: once per student, version and list.
import { APP_VERSION } from "../../config";
import { storedSession } from "../../backend/auth";
import { reportDeviceSetup as sendDeviceSetup } from "../../backend/services";
import type { BrowserStatus } from "../../domain/service";
import { errorText } from "../../native/native";

export const REPORT_BACKOFF_MS = 300_000;

const byCodeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** Remembers, for this page's life only, what was reported and how long to wait after a failure. */
export class DeviceSetupReporter {
  private lastKey: string | null = null;
  private inFlightKey: string | null = null;
  private backoffUntil = 0;

  async report(browsers: readonly BrowserStatus[]): Promise<void> {
    // While a browser is blocked the list says nothing about the setup.
    if (browsers.some((b) => b.status === "blocked")) return;
    const { data: session } = await storedSession();
    if (!session) return;
    const missing = browsers
      .filter((b) => b.status === "not_setup")
      .map((b) => b.name)
      .sort(byCodeUnits);
    const key = JSON.stringify([session.user.id, APP_VERSION, missing]);
    if (key === this.lastKey || key === this.inFlightKey || Date.now() < this.backoffUntil) return;
    this.inFlightKey = key;
    try {
      const { error } = await sendDeviceSetup(missing);
      if (error) throw error.message;
      this.lastKey = key;
    } catch (error) {
      console.warn("report_device_setup:", errorText(error));
      this.backoffUntil = Date.now() + REPORT_BACKOFF_MS;
    } finally {
      if (this.inFlightKey === key) this.inFlightKey = null;
    }
  }
}

export const deviceSetupReporter = new DeviceSetupReporter();

/** Starts the report and never fails towards the caller. */
export function reportDeviceSetup(browsers: readonly BrowserStatus[]): Promise<void> {
  return deviceSetupReporter.report(browsers).catch((error) => console.warn("report_device_setup:", errorText(error)));
}
