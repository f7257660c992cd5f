// The backend stand-in program for store tests that need the real backend client: one per test file, with the
// page's client pointed at it before its first use. These tests run on real timers.
import { randomUUID } from "node:crypto";
import { afterAll, afterEach, beforeAll, beforeEach, vi } from "vitest";
import { startBackendStandIn, type StandIn } from "../../../src/testing/backend-standin/client.mjs";
import { backend, sessionStorageKey } from "../backend/client";
import { backendConfig } from "../config";

export type { StandIn };

export function useBackendStandIn(): StandIn {
  const handle = {} as StandIn;
  beforeAll(async () => {
    Object.assign(handle, await startBackendStandIn());
    (backendConfig as { url: string }).url = handle.url;
  }, 30_000);
  beforeEach(() => void vi.useRealTimers());
  afterEach(async () => {
    await backend().removeAllChannels();
    // The client closes its socket with the last channel, and while it closes it would not connect again.
    await until(() => !backend().realtime.isDisconnecting(), "the socket closed");
  });
  afterAll(async () => {
    backend().realtime.connect = () => {};
    backend().realtime.disconnect();
    await handle.stop?.();
  });
  return handle;
}

export interface SeededClass {
  student: { id: string; session: { access_token: string; refresh_token: string } };
  other: { id: string };
  classId: string;
  profileId: string;
}

/** Lena and Tim in "Mathe 3b" of Frau Keller, with a teacher's profile. */
export async function seedClass(standIn: StandIn): Promise<SeededClass> {
  const email = (name: string) => `${name}.${randomUUID().slice(0, 8)}@schule.example.ch`;
  const seeded = await standIn.control.seed({
    students: ["lena", "tim"].map((key) => ({ key, email: email(key), first_name: key, last_name: "Test" })),
    teacher_profiles: [
      { key: "profile", id: `profile-${randomUUID()}`, name: "Mathe", app_mode: "allowlist", app_exceptions: [] },
    ],
    classes: [{ key: "class", name: "Mathe 3b", color: "blue", teacher: "Frau Keller" }],
    class_memberships: [{ class_id: "class", student_id: "lena" }],
  });
  const byKey = Object.fromEntries(seeded.students.map((s: { key: string }) => [s.key, s]));
  return { student: byKey.lena, other: byKey.tim, classId: seeded.ids.class, profileId: seeded.ids.profile };
}

/** Stores the student's session as a page finds it at load: realtime has not been handed its token. */
export function storeSession(session: object): void {
  localStorage.setItem(sessionStorageKey(), JSON.stringify(session));
}

/** Waits until CHECK gives a truthy value, and gives it; fails after LIMIT ms. */
export async function until<T>(check: () => T | Promise<T>, what: string, limit = 5_000): Promise<T> {
  const deadline = Date.now() + limit;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}
