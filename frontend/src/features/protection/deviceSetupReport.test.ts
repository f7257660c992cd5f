import { beforeEach, describe, expect, it, vi } from "vitest";
import { storedSession } from "../../backend/auth";
import { reportDeviceSetup } from "../../backend/services";
import type { BrowserStatus } from "../../domain/service";
import { DeviceSetupReporter } from "./deviceSetupReport";

vi.mock("../../backend/auth", () => ({ storedSession: vi.fn() }));
vi.mock("../../backend/services", () => ({ reportDeviceSetup: vi.fn() }));

const send = vi.mocked(reportDeviceSetup);
const session = vi.mocked(storedSession);

function browser(name: string, status: string): BrowserStatus {
  const exe = `${name.toLowerCase()}.exe`;
  return { exe, name, status, missingProfiles: [], profileCount: 1, gated: false, releasedUntil: null };
}

const signedIn = (id: string) => session.mockResolvedValue({ data: { user: { id } } as never, error: null });
const answered = () => send.mockResolvedValue({ data: null, error: null });
const failed = () => send.mockResolvedValue({ data: null, error: { message: "Failed to fetch", status: 0 } });

let reporter: DeviceSetupReporter;

beforeEach(() => {
  reporter = new DeviceSetupReporter();
  send.mockReset();
  signedIn("u1");
  answered();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

describe("the device-setup report", () => {
  it("sends the missing names sorted by code units, an empty list too, each list once per student", async () => {
    const browsers = [browser("firefox", "not_setup"), browser("Edge", "protected"), browser("Brave", "not_setup")];
    await reporter.report(browsers);
    await reporter.report(browsers);
    await reporter.report([browser("edge", "not_setup"), browser("Zen", "not_setup")]);
    await reporter.report([]);
    signedIn("u2");
    await reporter.report([]);
    expect(send.mock.calls).toEqual([[["Brave", "firefox"]], [["Zen", "edge"]], [[]], [[]]]);
  });

  it.each([
    ["a browser is blocked", [browser("Chrome", "not_setup"), browser("Edge", "blocked")], "u1"],
    ["no one is signed in", [browser("Chrome", "not_setup")], null],
  ])("sends nothing while %s", async (_, browsers, user) => {
    if (user === null) session.mockResolvedValue({ data: null, error: null });
    await reporter.report(browsers);
    expect(send).not.toHaveBeenCalled();
  });

  it("a failure waits 300 s, even for another list, and does not count as reported", async () => {
    failed();
    await reporter.report([browser("Chrome", "not_setup")]);
    expect(console.warn).toHaveBeenCalledWith("report_device_setup:", "Failed to fetch");
    answered();
    await vi.advanceTimersByTimeAsync(299_999);
    await reporter.report([]);
    expect(send).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    await reporter.report([browser("Chrome", "not_setup")]);
    await reporter.report([browser("Chrome", "not_setup")]);
    expect(send.mock.calls).toEqual([[["Chrome"]], [["Chrome"]]]);
  });

  it("two checks at once send one report", async () => {
    let answer: (value: { data: null; error: null }) => void = () => {};
    send.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const first = reporter.report([browser("Chrome", "not_setup")]);
    const second = reporter.report([browser("Chrome", "not_setup")]);
    answer({ data: null, error: null });
    await Promise.all([first, second]);
    expect(send).toHaveBeenCalledTimes(1);
  });
});
