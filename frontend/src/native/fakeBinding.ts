// Scriptable stand-in for the desktop application, compiled only into test builds. It answers every
// command of the table, records each call with its camelCase arguments and emits the six events.
import { COMMAND_NAMES, type CommandName, type EventName } from "./commands";
import { FakeHealth, RELEASE_MS, type FakeHealthSetup } from "./fakeHealth";
import { FakeLesson, type FakeLessonSetup } from "./fakeLesson";
import { FakePlanModel, type FakePlanSetup } from "./fakePlanModel";
import { FakeProfileStore, type FakeProfileStoreSetup } from "./fakeProfileStore";
import { FakeSession, type FakeSessionSetup } from "./fakeSession";
import type { NativeTransport, Release } from "./transport";

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

export interface FakeCall {
  command: string;
  args: Record<string, unknown>;
}

export interface FakeSetup {
  results?: Partial<Record<CommandName, unknown>>;
  rejections?: Partial<Record<CommandName, string>>;
  delays?: Partial<Record<CommandName, number>>;
  /** Switches on the model of the per-user profile store; scripted results and rejections still win. */
  profileStore?: FakeProfileStoreSetup;
  /** Switches on the model of the service's plans and decisions; scripted results and rejections still win. */
  plan?: FakePlanSetup;
  /** Switches on the model of the device's protection (service, bridge, browsers, gate and release). */
  health?: FakeHealthSetup;
  /** Switches on the model of the service's focus session (start, end, status, the refusal during a lesson). */
  session?: FakeSessionSetup;
  /** Switches on the model of the service's lesson (join, leave, "lesson-changed", starts refused meanwhile). */
  lesson?: FakeLessonSetup;
}

/** A model of some native state: while switched on, it answers its commands unless a test scripted them. */
interface FakeModel {
  handles(command: CommandName): boolean;
  answer(command: CommandName, args: Record<string, unknown>): unknown;
  disable(): void;
}

const HEALTHY = { service: true, bridge: true, extension: "active", browsers: [] };

function defaults(): Record<CommandName, Answer> {
  return {
    get_initial_deep_link: null,
    write_ui_log: undefined,
    get_plan: { snapshot: null, error: null },
    remove_student_snapshot: undefined,
    project_class_schedule: [],
    read_own_profiles: null,
    write_own_profiles: undefined,
    register_device_account: { registered: false, sameToken: false },
    lesson_settings: undefined,
    lesson_decision: undefined,
    get_decisions: { auto_join: {}, skipped: [] },
    notify_upcoming_teacher_session: undefined,
    lesson_join: { profile: null },
    lesson_join_planned: { profile: null },
    lesson_leave: undefined,
    get_lesson: null,
    refresh_lesson: undefined,
    start_allowlist_mode: "Allowlist aktiviert",
    start_blocklist_mode: "Blocklist aktiviert",
    start_website_blocking: "Web rules ready",
    end_session: "Session beendet",
    get_session_status: { active: false, timer_remaining: 0, was_restarted: false },
    defer_update: undefined,
    get_protection_health: HEALTHY,
    heal_protection: HEALTHY,
    get_installed_apps: [],
    get_app_icons: {},
    get_autostart_enabled: true,
    set_autostart_enabled: undefined,
    get_notification_block: null,
    open_url_in_browser: undefined,
    release_browser_for_setup: () => Date.now() + RELEASE_MS,
  };
}

function copy<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

type WindowStep = "unminimize" | "show" | "setFocus" | "setAlwaysOnTop";

export class FakeNative {
  calls: FakeCall[] = [];
  openedUrls: string[] = [];
  windowCalls: string[] = [];
  notifications: { title: string; body: string }[] = [];
  notificationPermission: NotificationPermission = "granted";
  readonly profileStore = new FakeProfileStore();
  readonly planModel = new FakePlanModel();
  readonly health = new FakeHealth();
  readonly session = new FakeSession();
  readonly lesson = new FakeLesson(this.planModel, (lesson) => this.emit("lesson-changed", lesson));
  // The lesson comes before the session: while one runs, it refuses the session's starts.
  private readonly models: FakeModel[] = [this.profileStore, this.planModel, this.health, this.lesson, this.session];
  private answers = defaults();
  private scripted = new Set<string>();
  private rejections = new Map<string, string>();
  private delays = new Map<string, number>();
  private listeners = new Map<string, Set<(payload: unknown) => void>>();
  private openUrlRejection: string | null = null;
  private failingWindowStep: WindowStep | null = null;

  reset(): void {
    this.calls = [];
    this.openedUrls = [];
    this.windowCalls = [];
    this.notifications = [];
    this.notificationPermission = "granted";
    this.answers = defaults();
    this.scripted.clear();
    for (const model of this.models) model.disable();
    this.rejections.clear();
    this.delays.clear();
    this.listeners.clear();
    this.openUrlRejection = null;
    this.failingWindowStep = null;
  }

  apply(setup: FakeSetup): void {
    for (const [c, v] of Object.entries(setup.results ?? {})) this.setResult(c as CommandName, v);
    for (const [c, t] of Object.entries(setup.rejections ?? {})) this.setRejection(c as CommandName, t);
    for (const [c, d] of Object.entries(setup.delays ?? {})) this.setDelay(c as CommandName, d);
    if (setup.profileStore) this.profileStore.enable(setup.profileStore);
    if (setup.plan) this.planModel.enable(setup.plan);
    if (setup.health) this.health.enable(setup.health);
    if (setup.session) this.session.enable(setup.session);
    if (setup.lesson) this.lesson.enable(setup.lesson);
  }

  /** The command resolves with this value, or with the function's value for the call's arguments. */
  setResult(command: CommandName, answer: Answer): void {
    this.answers[command] = answer;
    this.scripted.add(command);
    this.rejections.delete(command);
  }

  /** The command rejects with this plain text; null makes it answer again. */
  setRejection(command: CommandName, text: string | null): void {
    if (text === null) this.rejections.delete(command);
    else this.rejections.set(command, text);
  }

  /** Milliseconds before the command settles; Infinity keeps it pending for ever. */
  setDelay(command: CommandName, ms: number): void {
    this.delays.set(command, ms);
  }

  setOpenUrlRejection(text: string | null): void {
    this.openUrlRejection = text;
  }

  setWindowFailure(step: WindowStep | null): void {
    this.failingWindowStep = step;
  }

  callsOf(command: CommandName): Record<string, unknown>[] {
    return this.calls.filter((c) => c.command === command).map((c) => c.args);
  }

  listenerCount(event: EventName): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  emit(event: EventName, payload?: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(copy(payload));
  }

  readonly transport: NativeTransport = {
    invoke: (command, args) => this.invoke(command, args),
    listen: (event, handler) => this.listen(event, handler),
    openUrl: async (url) => {
      this.openedUrls.push(url);
      if (this.openUrlRejection !== null) throw this.openUrlRejection;
      this.health.urlOpened(url);
    },
    window: {
      unminimize: () => this.windowStep("unminimize"),
      show: () => this.windowStep("show"),
      setFocus: () => this.windowStep("setFocus"),
      setAlwaysOnTop: () => this.windowStep("setAlwaysOnTop"),
    },
    notification: {
      isPermissionGranted: async () => this.notificationPermission === "granted",
      requestPermission: async () => this.notificationPermission,
      show: async (n) => {
        this.notifications.push({ ...n });
      },
    },
  };

  private async windowStep(step: WindowStep): Promise<void> {
    this.windowCalls.push(step);
    if (this.failingWindowStep === step) throw `${step} fehlgeschlagen`;
  }

  private invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ command, args: copy(args) });
    if (!(COMMAND_NAMES as readonly string[]).includes(command)) {
      return Promise.reject(`Unbekannter Befehl: ${command}`);
    }
    const name = command as CommandName;
    const settle = (): unknown => {
      const rejection = this.rejections.get(name);
      if (rejection !== undefined) throw rejection;
      const model = this.scripted.has(name) ? undefined : this.models.find((m) => m.handles(name));
      if (model) return model.answer(name, args);
      const answer = this.answers[name];
      return copy(typeof answer === "function" ? (answer as (a: typeof args) => unknown)(args) : answer);
    };
    const delay = this.delays.get(name) ?? 0;
    if (delay === Infinity) return new Promise(() => {});
    if (delay <= 0) return Promise.resolve().then(settle);
    return new Promise((resolve, reject) => {
      setTimeout(() => {
        try {
          resolve(settle());
        } catch (e) {
          reject(e);
        }
      }, delay);
    });
  }

  private async listen(event: string, handler: (payload: unknown) => void): Promise<Release> {
    const set = this.listeners.get(event) ?? new Set();
    this.listeners.set(event, set);
    // Each subscription is its own entry, even for the same handler function.
    const entry = (payload: unknown) => handler(payload);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }
}

export const fakeNative = new FakeNative();
export const transport = fakeNative.transport;

declare global {
  interface Window {
    __vantoroFake?: FakeNative;
    __vantoroFakeSetup?: FakeSetup;
  }
}

// End-to-end tests script the fake before the page's own script runs and drive it afterwards.
if (typeof window !== "undefined") {
  if (window.__vantoroFakeSetup) fakeNative.apply(window.__vantoroFakeSetup);
  window.__vantoroFake = fakeNative;
}
