import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { track } from "../../analytics/analytics";
import { connectivity } from "../../backend/client";
import type { StudentSnapshot } from "../../domain/service";
import { fakeNative } from "../../native/fakeBinding";
import { useAppStore } from "../../stores/appStore";
import { useAuthStore } from "../../stores/authStore";
import { LESEN, MATHE, STUDENT, plan, rule } from "../../test/plans";
import { pendingReminderKeys } from "../schedule/reminders";
import { SchoolPortal } from "./SchoolPortal";

vi.mock("../../analytics/analytics", () => ({ track: vi.fn(), identifyStudent: vi.fn(), resetAnalytics: vi.fn() }));

const store = () => useAppStore.getState();
const pristine = useAppStore.getState();
const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

type Reply = { status: number; body: unknown } | "no answer";
let replies: Record<string, Reply>;
let sent: { name: string; body: unknown }[];
let offline: boolean;

beforeEach(() => {
  useAppStore.setState(pristine, true);
  store().reset();
  replies = {};
  sent = [];
  offline = false;
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      if (offline) throw new TypeError("Failed to fetch");
      const request = new Request(input, init);
      const name = new URL(request.url).pathname.replace("/rest/v1/rpc/", "");
      const text = await request.text();
      sent.push({ name, body: text ? JSON.parse(text) : undefined });
      const reply = replies[name] ?? { status: 200, body: { ok: true } };
      if (reply === "no answer") throw new TypeError("Failed to fetch");
      return new Response(JSON.stringify(reply.body), {
        status: reply.status,
        headers: { "content-type": "application/json" },
      });
    }),
  );
  useAuthStore.setState({ session: { access_token: "t", user: { id: STUDENT } } as never });
  connectivity().markSuccess();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "info").mockImplementation(() => {});
});

/**
 * The student with this plan copy and auto-join choices, as the service holds them; the service answers a refresh
 * with `next` (the copy itself when absent).
 */
function signedIn(copy: StudentSnapshot, next: StudentSnapshot = copy, autoJoin: Record<string, boolean> = {}) {
  useAppStore.setState({
    _autoJoinUserId: STUDENT,
    snapshot: copy,
    joinedClasses: copy.classes.map((c) => ({ ...c, color: c.color ?? "blue" })),
    classAutoJoin: autoJoin,
  });
  fakeNative.planModel.enable({ stored: { [STUDENT]: copy }, autoJoin: { [STUDENT]: autoJoin } });
  fakeNative.setResult("get_plan", { snapshot: next, error: null });
}

const NO_CLASSES = plan([], { classes: [], teacher_profiles: [] });

function openJoinDialog() {
  render(<SchoolPortal />);
  const start =
    screen.queryByRole("button", { name: "Kurs beitreten" }) ?? screen.getByRole("button", { name: "Beitreten" });
  fireEvent.click(start);
  return screen.getByRole("dialog", { name: "Kurs beitreten" });
}

const typeCode = (dialog: HTMLElement, text: string) =>
  fireEvent.change(within(dialog).getByRole("textbox", { name: "Kurs-Code" }), { target: { value: text } });

const joinRequests = () => sent.filter((s) => s.name === "join_class_by_code").map((s) => s.body);

describe("joining a class", () => {
  it("typing ab-cd 12ef gives ABCDEF and sends it at once; the new class shows up through the refreshed plan", async () => {
    signedIn(NO_CLASSES, plan([rule("r1", "c1", 1, "11:00", "11:45")]));
    const dialog = openJoinDialog();
    const input = within(dialog).getByRole("textbox", { name: "Kurs-Code" });
    expect(input).toHaveFocus();
    expect(dialog).toHaveTextContent("6 Buchstaben, zum Beispiel ");
    typeCode(dialog, "ab-cd 12ef");
    expect(input).toHaveValue("ABCDEF");
    expect(within(dialog).getByRole("button", { name: "Einen Moment" })).toBeDisabled();
    await flush();
    expect(joinRequests()).toEqual([{ p_join_code: "ABCDEF" }]);
    expect(track).toHaveBeenCalledWith("class_joined", { is_first_class: true });
    expect(dialog).toHaveTextContent("Erfolgreich beigetreten!");
    expect(dialog).toHaveTextContent("Du bist jetzt im Kurs eingeschrieben.");
    expect(screen.getByRole("heading", { name: "3a Mathematik" })).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1_499));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a paste of more than six letters keeps the first six; a second class is not the first", async () => {
    signedIn(plan());
    const dialog = openJoinDialog();
    typeCode(dialog, "mnopqrst");
    expect(within(dialog).getByRole("textbox", { name: "Kurs-Code" })).toHaveValue("MNOPQR");
    await flush();
    expect(joinRequests()).toEqual([{ p_join_code: "MNOPQR" }]);
    expect(track).toHaveBeenCalledWith("class_joined", { is_first_class: false });
  });

  it.each<[string, Reply, string, boolean]>([
    [
      "a refused code",
      { status: 400, body: { message: "invalid_join_code", code: "P0001" } },
      "Diesen Code gibt es nicht. Prüf ihn und versuch es nochmal.",
      true,
    ],
    ["no answer", "no answer", "Verbindung fehlgeschlagen. Bitte versuche es erneut.", false],
    [
      "a failing backend",
      { status: 503, body: { message: "unavailable" } },
      "Verbindung fehlgeschlagen. Bitte versuche es erneut.",
      false,
    ],
  ])("%s keeps the code and says why", async (_name, reply, text, shakes) => {
    signedIn(NO_CLASSES);
    replies.join_class_by_code = reply;
    const dialog = openJoinDialog();
    typeCode(dialog, "ABCDEF");
    await flush();
    expect(dialog).toHaveTextContent(text);
    const input = within(dialog).getByRole("textbox", { name: "Kurs-Code" });
    expect(input).toHaveValue("ABCDEF");
    expect(input).toHaveFocus();
    expect(dialog.querySelector(".animate-shake") !== null).toBe(shakes);
    expect(track).not.toHaveBeenCalled();
    expect(fakeNative.callsOf("get_plan")).toEqual([]);
    // The next change clears the failure.
    typeCode(dialog, "ABCDE");
    expect(dialog).toHaveTextContent("6 Buchstaben, zum Beispiel ");
  });

  it("offline nothing is sent, and the button says why", async () => {
    signedIn(NO_CLASSES);
    const dialog = openJoinDialog();
    await flush();
    offline = true;
    act(() => connectivity().markFailure());
    typeCode(dialog, "ABCDEF");
    await flush();
    expect(joinRequests()).toEqual([]);
    fireEvent.click(within(dialog).getByRole("button", { name: "Beitreten" }));
    expect(screen.getByRole("status")).toHaveTextContent("Verbinde dich mit dem Internet, um einem Kurs beizutreten.");
  });
});

describe("leaving a class", () => {
  // Both classes use the Mathe profile; only 4b Deutsch uses Lesen.
  const shared = plan([
    rule("r1", "c1", 1, "11:00", "11:45", MATHE.id),
    rule("r2", "c2", 1, "13:00", "13:45", MATHE.id),
    rule("r3", "c2", 2, "08:00", "08:45", LESEN.id),
  ]);
  const monday = "2026-12-13T23:00:00.000Z";
  const nextMonday = "2026-12-20T23:00:00.000Z";

  async function leaveFromPortal(name: string) {
    fireEvent.click(screen.getByRole("button", { name: `Optionen für ${name}` }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Kurs verlassen" }));
    const dialog = screen.getByRole("alertdialog", { name: `${name} verlassen?` });
    fireEvent.click(within(dialog).getByRole("button", { name: "Ja, verlassen" }));
    await flush();
    return dialog;
  }

  it("its lessons, reminders and rules go at once; a teacher profile another class uses stays", async () => {
    signedIn(shared);
    await store().loadScheduleRange(monday, nextMonday);
    await store().refreshUpcomingClassSessions();
    expect(pendingReminderKeys()).toHaveLength(3);
    fakeNative.setDelay("get_plan", 60_000);
    replies.leave_class = { status: 200, body: { ok: true, ended_sessions: [] } };
    const version = store()._snapshotVersion;
    render(<SchoolPortal />);
    await leaveFromPortal("4b Deutsch");

    expect(sent.filter((s) => s.name === "leave_class").map((s) => s.body)).toEqual([{ p_class_id: "c2" }]);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.queryByRole("heading", { name: "4b Deutsch" })).toBeNull();
    const s = store();
    expect(s.joinedClasses.map((c) => c.id)).toEqual(["c1"]);
    expect(s.scheduleOccurrences.map((o) => o.classId)).toEqual(["c1"]);
    expect(s.snapshot?.schedules.map((r) => r.id)).toEqual(["r1"]);
    expect(s.snapshot?.teacher_profiles.map((p) => p.id)).toEqual([MATHE.id]);
    expect(s._snapshotVersion).toBe(version + 1);
    expect(pendingReminderKeys()).toEqual(["r1:2026-12-14T10:00:00.000Z"]);
    expect(fakeNative.callsOf("get_plan")).toHaveLength(1);
    expect(track).not.toHaveBeenCalled();
  });

  it("leaving the class of the running session closes it when the backend lists the session as ended", async () => {
    signedIn(plan());
    useAppStore.setState({ classState: "active", classSession: { sessionId: "live-1", classId: "c1" } as never });
    replies.leave_class = { status: 200, body: { ok: true, ended_sessions: ["live-1"] } };
    render(<SchoolPortal />);
    await leaveFromPortal("3a Mathematik");
    expect(store().classState).toBe("idle");
    expect(store().classSession).toBeNull();
    expect(track).toHaveBeenCalledWith("class_session_left");
  });

  it("the options menu closes on Escape and on a press outside it", () => {
    signedIn(plan());
    render(<SchoolPortal />);
    const options = screen.getByRole("button", { name: "Optionen für 3a Mathematik" });
    fireEvent.click(options);
    expect(options).toHaveAttribute("aria-expanded", "true");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.click(options);
    fireEvent.mouseDown(screen.getByRole("heading", { name: "Deine Kurse" }));
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("a failed leave keeps the class and the dialog with its text", async () => {
    signedIn(plan());
    replies.leave_class = { status: 400, body: { message: "not_member", code: "P0001" } };
    render(<SchoolPortal />);
    const dialog = await leaveFromPortal("3a Mathematik");
    expect(dialog).toHaveTextContent("Kurs nicht verlassen. Erneut versuchen.");
    expect(within(dialog).getByRole("button", { name: "Ja, verlassen" })).toBeEnabled();
    expect(store().joinedClasses.map((c) => c.id)).toEqual(["c1", "c2"]);
    expect(fakeNative.callsOf("get_plan")).toEqual([]);
  });
});

describe("the auto-join switch", () => {
  it("shows on for a class without an entry and sends false; a class switched off sends true", async () => {
    signedIn(plan(), plan(), { c1: false });
    render(<SchoolPortal />);
    const mathe = screen.getByRole("switch", { name: "Automatisch beitreten für 3a Mathematik" });
    const deutsch = screen.getByRole("switch", { name: "Automatisch beitreten für 4b Deutsch" });
    expect(mathe).toHaveAttribute("aria-checked", "false");
    expect(deutsch).toHaveAttribute("aria-checked", "true");
    fireEvent.click(deutsch);
    fireEvent.click(mathe);
    await flush();
    expect(fakeNative.callsOf("lesson_settings")).toEqual([
      { student: STUDENT, autoJoin: { c2: false }, signedIn: null },
      { student: STUDENT, autoJoin: { c1: true }, signedIn: null },
    ]);
    expect(deutsch).toHaveAttribute("aria-checked", "false");
    expect(mathe).toHaveAttribute("aria-checked", "true");
  });
});
