// The service's plans and decisions as the fake native layer models them. A registration enrols a device at the
// backend with the student's access token, as the service does, and a plan refresh asks the backend's
// get_device_plan for that device; the last plan fetched answers when no refresh is asked for. Decisions are kept
// per student. The state lives in session storage, so a page reload finds it again, as the service keeps its own.
import { backendConfig } from "../config";
import { projectSchedule } from "./fakeCalendar";
import { StoredModel } from "./storedModel";

export interface FakeLessonRef {
  schedule_id: string | null;
  scheduled_start_at: string | null;
  session_id: string | null;
}

export interface FakePlanSetup {
  /** Plans the service kept from an earlier start, by student id; such a student counts as signed in here. */
  stored?: Record<string, unknown>;
  /** Device tokens the service enrolled at an earlier start, by student id. */
  devices?: Record<string, string>;
  /** Auto-join choices the service holds, by student id. */
  autoJoin?: Record<string, Record<string, boolean>>;
}

interface Decided {
  lesson: FakeLessonRef;
  decision: string;
  endsAt: string;
}

interface PlanState {
  devices: Record<string, string>;
  plans: Record<string, unknown>;
  autoJoin: Record<string, Record<string, boolean>>;
  decided: Record<string, Decided[]>;
}

const STORAGE_KEY = "vantoro-fake-plan-model";
const COMMANDS = [
  "register_device_account",
  "get_plan",
  "lesson_settings",
  "lesson_decision",
  "get_decisions",
  "project_class_schedule",
];

export const NOT_SIGNED_IN = "not_signed_in";
export const NO_DEVICE = "Gerät für dieses Konto noch nicht angemeldet";
export const ACCOUNT_UNKNOWN = "Konto nicht angemeldet";

function accountOf(accessToken: unknown): string {
  try {
    const payload = String(accessToken).split(".")[1].replace(/-/g, "+").replace(/_/g, "/");
    const sub: unknown = JSON.parse(atob(payload)).sub;
    if (typeof sub === "string" && sub !== "") return sub;
  } catch {
    // falls through to the service's refusal
  }
  throw "Login ohne gültiges Konto";
}

function newDeviceToken(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  return [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
}

const sameLesson = (a: FakeLessonRef, b: FakeLessonRef) =>
  a.session_id
    ? a.session_id === b.session_id
    : a.schedule_id === b.schedule_id &&
      a.scheduled_start_at !== null &&
      b.scheduled_start_at !== null &&
      Date.parse(a.scheduled_start_at) === Date.parse(b.scheduled_start_at);

/** One remote function as the service calls it. */
export async function callBackend(
  name: string,
  body: unknown,
  bearer = backendConfig.publishableKey,
): Promise<Response> {
  return fetch(`${backendConfig.url}/rest/v1/rpc/${name}`, {
    method: "POST",
    headers: {
      apikey: backendConfig.publishableKey,
      authorization: `Bearer ${bearer}`,
      "content-type": "application/json",
    },
    body: JSON.stringify(body),
  });
}

export class FakePlanModel extends StoredModel<PlanState> {
  constructor() {
    super(STORAGE_KEY, "plan model");
  }

  enable(setup: FakePlanSetup = {}): void {
    this.load(() => ({
      devices: { ...setup.devices },
      plans: structuredClone(setup.stored ?? {}),
      autoJoin: structuredClone(setup.autoJoin ?? {}),
      decided: {},
    }));
  }

  handles(command: string): boolean {
    return this.enabled && COMMANDS.includes(command);
  }

  /** The device token the service enrolled for the student, if any. */
  deviceToken(student: string): string | null {
    return this.state?.devices[student] ?? null;
  }

  /** The last plan the service fetched for the student, as it would answer an offline start. */
  storedPlan(student: string): unknown {
    return this.state?.plans[student] ?? null;
  }

  answer(command: string, args: Record<string, unknown>): unknown {
    switch (command) {
      case "register_device_account":
        return this.register(args);
      case "get_plan":
        return this.plan(String(args.student), args.refresh === true);
      case "lesson_settings":
        return this.settings(args);
      case "lesson_decision":
        return this.decide(args);
      case "get_decisions":
        return this.decisions(String(args.student));
      default:
        return projectSchedule(args.snapshot, args.from, args.until);
    }
  }

  private async register(args: Record<string, unknown>) {
    const student = accountOf(args.accessToken);
    const state = this.require();
    const held = state.devices[student];
    const offered = typeof args.deviceToken === "string" ? args.deviceToken : null;
    if (!held) {
      const token = offered ?? newDeviceToken();
      const reply = await callBackend(
        "enroll_device",
        { p_token: token, p_label: "PC-TEST", p_platform: "windows", p_replaces: true },
        String(args.accessToken),
      ).catch(() => null);
      if (reply?.ok) state.devices[student] = token;
      this.save();
    }
    return { registered: held !== undefined, sameToken: held !== undefined && held === offered };
  }

  private knows(student: string): boolean {
    const state = this.require();
    return student in state.devices || student in state.plans;
  }

  private async plan(student: string, refresh: boolean) {
    if (!this.knows(student)) throw NOT_SIGNED_IN;
    const state = this.require();
    let error: string | null = null;
    if (refresh) {
      const token = state.devices[student];
      if (!token) error = NO_DEVICE;
      else {
        try {
          const reply = (await (await callBackend("get_device_plan", { p_device_token: token })).json()) as {
            ok?: boolean;
            error?: string;
            snapshot?: unknown;
          };
          if (reply.ok) state.plans[student] = reply.snapshot;
          else error = reply.error ?? "Plan nicht lesbar";
        } catch (e) {
          error = `Backend nicht erreichbar: ${String(e)}`;
        }
        this.save();
      }
    }
    return { snapshot: state.plans[student] ?? null, error };
  }

  private settings(args: Record<string, unknown>): string {
    const student = String(args.student);
    if (!this.knows(student)) throw ACCOUNT_UNKNOWN;
    const state = this.require();
    state.autoJoin[student] = { ...state.autoJoin[student], ...(args.autoJoin as Record<string, boolean>) };
    this.save();
    return "OK";
  }

  private decide(args: Record<string, unknown>): string {
    const student = String(args.student);
    const lesson = args.lesson as FakeLessonRef;
    const planned = lesson?.schedule_id && lesson.scheduled_start_at;
    if (!lesson || (!planned && !lesson.session_id) || Number.isNaN(Date.parse(String(args.endsAt))))
      throw "Lektion ungültig";
    if (!this.knows(student) || (args.decision !== "skipped" && args.decision !== "declined"))
      throw "Entscheid ungültig";
    const state = this.require();
    const others = (state.decided[student] ?? []).filter((d) => !sameLesson(d.lesson, lesson));
    state.decided[student] = args.retract
      ? others
      : [...others, { lesson, decision: String(args.decision), endsAt: String(args.endsAt) }];
    this.save();
    return "OK";
  }

  private decisions(student: string) {
    const state = this.require();
    const now = Date.now();
    return {
      auto_join: { ...state.autoJoin[student] },
      skipped: (state.decided[student] ?? [])
        .filter((d) => d.lesson.schedule_id && d.lesson.scheduled_start_at && Date.parse(d.endsAt) > now)
        .map((d) => ({
          schedule_id: d.lesson.schedule_id,
          scheduled_start_at: d.lesson.scheduled_start_at,
          session_id: null,
        })),
    };
  }
}
