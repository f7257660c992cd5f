// The service's running focus session as the fake native layer models it: started and ended by the session commands,
// counted down with the page's clock, refused while a lesson runs, and kept in session storage so that a reload
// finds it as the desktop app would after a restart.

import { StoredModel } from "./storedModel";

export interface FakeSessionSetup {
  /** A lesson is current: every start is refused with the service's text. */
  lesson?: boolean;
}

export interface FakeRunningSession {
  mode: "allowlist" | "blocklist";
  apps: string[];
  lockType: string;
  endsAt: number;
}

interface SessionState {
  lesson: boolean;
  session: FakeRunningSession | null;
  web: { mode: string; domains: string[] } | null;
}

const STORAGE_KEY = "vantoro-fake-session";
const MAX_SECONDS = 14_400;
export const LESSON_REFUSAL = "Während einer Lektion gelten die Regeln der Lehrperson.";
const COMMANDS = [
  "start_allowlist_mode",
  "start_blocklist_mode",
  "start_website_blocking",
  "end_session",
  "get_session_status",
];

export class FakeSession extends StoredModel<SessionState> {
  constructor() {
    super(STORAGE_KEY, "session model");
  }

  enable(setup: FakeSessionSetup = {}): void {
    this.load(() => ({ lesson: setup.lesson ?? false, session: null, web: null }));
  }

  handles(command: string): boolean {
    return this.enabled && COMMANDS.includes(command);
  }

  /** The running session, or null once it ended or ran out. */
  get running(): FakeRunningSession | null {
    const session = this.state?.session ?? null;
    return session && session.endsAt > Date.now() ? session : null;
  }

  /** The website rules the bridge would hand the extension now. */
  get webRules(): { mode: string; domains: string[] } | null {
    return this.state?.web ?? null;
  }

  setLesson(lesson: boolean): void {
    this.require().lesson = lesson;
    this.save();
  }

  answer(command: string, args: Record<string, unknown>): unknown {
    const state = this.require();
    if (command === "get_session_status") {
      const running = this.running;
      const remaining = running ? Math.ceil((running.endsAt - Date.now()) / 1000) : 0;
      return { active: running !== null, timer_remaining: remaining, was_restarted: false };
    }
    if (command === "end_session") {
      state.session = null;
      state.web = null;
      this.save();
      return "Session beendet";
    }
    if (state.lesson) throw LESSON_REFUSAL;
    if (command === "start_website_blocking") {
      state.web = { mode: String(args.mode), domains: [...(args.domains as string[])] };
      this.save();
      return "Web rules ready";
    }
    const allowlist = command === "start_allowlist_mode";
    const seconds = Math.min(Number(args.timerSeconds), MAX_SECONDS);
    state.session = {
      mode: allowlist ? "allowlist" : "blocklist",
      apps: [...((allowlist ? args.allowedApps : args.blockedApps) as string[])],
      lockType: String(args.lockType),
      endsAt: Date.now() + seconds * 1000,
    };
    this.save();
    return allowlist ? "Allowlist aktiviert" : "Blocklist aktiviert";
  }
}
