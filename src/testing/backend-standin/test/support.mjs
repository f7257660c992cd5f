// What the stand-in's tests share: one stand-in per test file, the real supabase-js with `ws` as its
// realtime transport, unique addresses so that tests never share students.
import { randomUUID } from "node:crypto";
import { after, before } from "node:test";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";
import { startBackendStandIn } from "../client.mjs";

/** Starts one stand-in for the test file; the returned object fills in before the first test. */
export function useStandIn(args = []) {
  const handle = {};
  before(async () => Object.assign(handle, await startBackendStandIn({ args })));
  after(async () => {
    await closeClients();
    await handle.stop?.();
  });
  return handle;
}

export const uniqueEmail = (name) => `${name}.${randomUUID().slice(0, 8)}@schule.example.ch`;

export class MemoryStorage {
  items = new Map();
  getItem = (key) => this.items.get(key) ?? null;
  setItem = (key, value) => void this.items.set(key, value);
  removeItem = (key) => void this.items.delete(key);
}

/** The local-storage key under which the client keeps its session for a stand-in on 127.0.0.1. */
export const SESSION_KEY = "sb-127-auth-token";

/**
 * A backend client as the front end configures it (PKCE, session kept in storage); with SESSION it starts
 * signed in, as a page does whose storage holds the session.
 */
export function backendClient(standIn, { session, storage = new MemoryStorage(), autoRefresh = false } = {}) {
  if (session) storage.setItem(SESSION_KEY, JSON.stringify(session));
  const client = createClient(standIn.url, standIn.publishableKey, {
    auth: { flowType: "pkce", detectSessionInUrl: false, autoRefreshToken: autoRefresh, persistSession: true, storage },
    realtime: { transport: WebSocket, timeout: 5_000 },
  });
  clients.add(client);
  return Object.assign(client, { storage });
}

/**
 * A client that starts signed in with SESSION and has handed its access token to realtime. In a page the
 * client does so itself while it restores the stored session (its SIGNED_IN notification); in Node that
 * restore step does not run, so the token is handed over here.
 */
export async function signedInClient(standIn, session, options = {}) {
  const client = backendClient(standIn, { ...options, session });
  const { data } = await client.auth.getSession();
  await client.realtime.setAuth(data.session.access_token);
  return client;
}

const clients = new Set();

async function closeClients() {
  for (const client of clients) {
    // A reconnect already under way when the socket is closed would open a new one (and keep the test
    // process alive), so a closed client never connects again.
    client.realtime.connect = () => {};
    await client.removeAllChannels();
    client.realtime.disconnect();
    await client.auth.stopAutoRefresh();
  }
  clients.clear();
}

/** Waits until CHECK gives a truthy value, and gives it; fails after LIMIT ms. */
export async function until(check, what = "the condition", limit = 5_000) {
  const deadline = Date.now() + limit;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

/** Subscribes CHANNEL and resolves with the first final status ("SUBSCRIBED", "CHANNEL_ERROR", …). */
export function subscribed(channel) {
  return new Promise((resolve) => channel.subscribe((status, error) => resolve({ status, error })));
}

/** Students of one class with a teacher's profile, plus the rows of EXTRA; gives the seed's reply and the ids. */
export async function seedClass(control, { students = ["lena"], extra = {} } = {}) {
  const world = {
    students: students.map((key) => ({ key, email: uniqueEmail(key), first_name: key, last_name: "Test" })),
    teacher_profiles: [
      {
        key: "profile",
        id: `profile-${randomUUID()}`,
        name: "Mathe",
        app_mode: "allowlist",
        app_exceptions: ["winword.exe"],
      },
    ],
    classes: [{ key: "class", name: "Mathe 3b", color: "blue", teacher: "Frau Keller" }],
    class_memberships: students.map((key) => ({ class_id: "class", student_id: key })),
  };
  for (const [part, rows] of Object.entries(extra)) world[part] = [...(world[part] ?? []), ...rows];
  const seeded = await control.seed(world);
  const byKey = Object.fromEntries(seeded.students.map((s) => [s.key, s]));
  return { ...seeded, student: byKey, classId: seeded.ids.class, profileId: seeded.ids.profile };
}
