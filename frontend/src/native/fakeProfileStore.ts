// The desktop app's per-user profile store as the fake native layer models it: one file per backend and student,
// kept in session storage so that a page reload finds it again, as the desktop app finds its file.

import { StoredModel } from "./storedModel";

export interface FakeProfileStoreSetup {
  /** File contents at the page's first start, keyed "environment/userId". */
  files?: Record<string, unknown>;
  /** Accounts whose file cannot be read, as "environment/userId". */
  unreadable?: string[];
}

interface StoreState {
  files: Record<string, unknown>;
  unreadable: string[];
}

const STORAGE_KEY = "vantoro-fake-profile-store";
export const INVALID_ACCOUNT = "Invalid cache account";
export const UNREADABLE_FILE = "Zugriff verweigert (os error 5)";

const ENVIRONMENT = /^[A-Za-z0-9.-]{1,100}$/;
const USER_ID = /^[A-Za-z0-9-]{1,100}$/;

function accountKey(args: Record<string, unknown>): string {
  const { environment, userId } = args;
  if (typeof environment !== "string" || !ENVIRONMENT.test(environment) || !/[A-Za-z0-9]/.test(environment)) {
    throw INVALID_ACCOUNT;
  }
  if (typeof userId !== "string" || !USER_ID.test(userId)) throw INVALID_ACCOUNT;
  return `${environment}/${userId}`;
}

export class FakeProfileStore extends StoredModel<StoreState> {
  constructor() {
    super(STORAGE_KEY, "profile store");
  }

  /** Switches the model on: with the state of an earlier load of this page, else seeded from the setup. */
  enable(setup: FakeProfileStoreSetup = {}): void {
    this.load(() => ({ files: structuredClone(setup.files ?? {}), unreadable: [...(setup.unreadable ?? [])] }));
  }

  handles(command: string): boolean {
    return this.enabled && (command === "read_own_profiles" || command === "write_own_profiles");
  }

  answer(command: string, args: Record<string, unknown>): unknown {
    return command === "read_own_profiles" ? this.read(args) : this.write(args);
  }

  /** The file's whole content, as the desktop app would find it on disk. */
  file(environment: string, userId: string): unknown {
    return this.state?.files[`${environment}/${userId}`];
  }

  setFile(environment: string, userId: string, content: unknown): void {
    this.require().files[`${environment}/${userId}`] = structuredClone(content);
    this.save();
  }

  setUnreadable(environment: string, userId: string, unreadable: boolean): void {
    const state = this.require();
    const key = `${environment}/${userId}`;
    state.unreadable = state.unreadable.filter((k) => k !== key);
    if (unreadable) state.unreadable.push(key);
    this.save();
  }

  private read(args: Record<string, unknown>): unknown[] | null {
    const key = accountKey(args);
    const state = this.require();
    if (state.unreadable.includes(key)) throw UNREADABLE_FILE;
    const content = state.files[key] as { version?: unknown; profiles?: unknown } | undefined;
    if (typeof content !== "object" || content === null) return null;
    if (content.version !== 1 || !Array.isArray(content.profiles)) return null;
    return structuredClone(content.profiles);
  }

  private write(args: Record<string, unknown>): void {
    const key = accountKey(args);
    if (!Array.isArray(args.profiles)) throw "invalid type: expected a sequence";
    this.require().files[key] = { version: 1, profiles: structuredClone(args.profiles) };
    this.save();
  }
}
