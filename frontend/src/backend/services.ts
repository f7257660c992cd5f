// Every backend operation the front end uses, typed. Callers get the client's error or the data.
import type { RealtimeChannel } from "@supabase/supabase-js";
import { APP_VERSION } from "../config";
import { backend } from "./client";

export interface BackendError {
  message: string;
  /** The HTTP status of the backend's answer; `NO_ANSWER` when the request got none (no network, time-out). */
  status: number;
}

export const NO_ANSWER = 0;

export interface BackendResult<T> {
  data: T | null;
  error: BackendError | null;
}

function result<T>(data: unknown, error: { message: string } | null, status: number): BackendResult<T> {
  return {
    data: error ? null : ((data ?? null) as T | null),
    error: error ? { message: error.message, status } : null,
  };
}

// Tables.

export interface UserNames {
  first_name: string | null;
  last_name: string | null;
}

export async function selectUserNames(userId: string): Promise<BackendResult<UserNames>> {
  const { data, error, status } = await backend()
    .from("users")
    .select("first_name,last_name")
    .eq("id", userId)
    .maybeSingle();
  return result(data, error, status);
}

export async function updateUserNames(
  userId: string,
  firstName: string,
  lastName: string,
): Promise<BackendResult<null>> {
  const { error, status } = await backend()
    .from("users")
    .update({ first_name: firstName, last_name: lastName })
    .eq("id", userId);
  return result(null, error, status);
}

export const STUDENT_DESKTOP_SOURCE = "student_desktop";

export async function deleteDesktopProfiles(userId: string): Promise<BackendResult<null>> {
  const { error, status } = await backend()
    .from("profiles")
    .delete()
    .eq("user_id", userId)
    .eq("app_source", STUDENT_DESKTOP_SOURCE);
  return result(null, error, status);
}

/** Answers an invitation: only a row that is still "invited" changes. */
export async function answerInvitation(participantId: string, accept: boolean): Promise<BackendResult<null>> {
  const change = accept ? { state: "active", client_version: APP_VERSION } : { state: "ended" };
  const { error, status } = await backend()
    .from("session_participants")
    .update(change)
    .eq("id", participantId)
    .eq("state", "invited");
  return result(null, error, status);
}

// Remote functions.

export interface ActiveSessionRow {
  participant_id?: string | null;
  role: "current" | "invite" | "available" | "rejoin";
  invite_revision?: number | null;
  invited_at?: string | null;
  session_id: string;
  class_id: string;
  class_name: string;
  teacher_name?: string | null;
  profile_id: string;
  duration_minutes: number;
  started_at: string;
  ends_at: string;
  schedule_id?: string | null;
  scheduled_start_at?: string | null;
}

async function rpc<T>(name: string, args?: Record<string, unknown>): Promise<BackendResult<T>> {
  const { data, error, status } = await backend().rpc(name, args);
  return result<T>(data, error, status);
}

export const getMyActiveSession = () => rpc<ActiveSessionRow[]>("get_my_active_session");

export const getSessionProfile = (profileId: string) =>
  rpc<Record<string, unknown>[]>("get_session_profile", { p_profile_id: profileId });

export const rejoinSession = (sessionId: string) =>
  rpc<{ ok?: boolean; error?: string }>("rejoin_session", {
    p_session_id: sessionId,
    p_client_version: APP_VERSION,
  });

export const joinClassByCode = (code: string) =>
  rpc<unknown>("join_class_by_code", { p_join_code: code.toUpperCase() });

export const leaveClass = (classId: string) =>
  rpc<{ ended_sessions?: unknown }>("leave_class", { p_class_id: classId });

export const claimStudentRole = () => rpc<unknown>("claim_student_role");

export interface EmailLoginOptions {
  exists?: boolean;
  has_password?: boolean;
  is_demo?: boolean;
  password_setup_required?: boolean;
  providers?: string[];
}

export const emailLoginOptions = (email: string) => rpc<EmailLoginOptions>("email_login_options", { p_email: email });

export const reportDeviceSetup = (missingBrowsers: string[]) =>
  rpc<unknown>("report_device_setup", {
    p_platform: "windows",
    p_app_version: APP_VERSION,
    p_missing_browsers: missingBrowsers,
  });

// Edge function.

export async function deleteAccountFunction(): Promise<BackendResult<{ error?: unknown }>> {
  const { data, error } = await backend().functions.invoke<{ error?: unknown }>("delete-account");
  // A non-2xx or relay error carries the response; a request that could not be sent carries none.
  const context: unknown = error?.context;
  return result(data, error, context instanceof Response ? context.status : NO_ANSWER);
}

// Realtime.

export interface TableSubscription {
  channel: string;
  table: string;
  event: "*" | "INSERT" | "UPDATE" | "DELETE";
  filter?: string;
}

export interface ChangeNotice {
  new: Record<string, unknown>;
  old: Record<string, unknown>;
}

/** Subscribes to changes of one public table. */
export function subscribeTableChanges(
  sub: TableSubscription,
  onChange: (change: ChangeNotice) => void,
  onStatus: (status: string, error?: Error) => void,
): RealtimeChannel {
  const channel = backend().channel(sub.channel);
  channel.on(
    "postgres_changes" as never,
    { event: sub.event, schema: "public", table: sub.table, ...(sub.filter ? { filter: sub.filter } : {}) },
    (payload: { new?: Record<string, unknown>; old?: Record<string, unknown> }) =>
      onChange({ new: payload.new ?? {}, old: payload.old ?? {} }),
  );
  return subscribeSignedIn(channel, (status, error) => onStatus(status, error));
}

/**
 * Subscribes CHANNEL once realtime holds the signed-in student's token. The client joins with whatever token it
 * holds at that moment, and right after a page load it has not read the stored session yet: such a join would
 * read none of the student's rows. A channel removed meanwhile is left alone.
 */
export function subscribeSignedIn(
  channel: RealtimeChannel,
  onStatus: (status: string, error?: Error) => void,
): RealtimeChannel {
  const client = backend();
  const join = () => {
    if (client.getChannels().includes(channel)) channel.subscribe(onStatus);
  };
  client.realtime.setAuth().then(join, (error: unknown) => {
    console.warn("Handing the access token to realtime failed:", error);
    join();
  });
  return channel;
}

export const PRESENCE_CHANNEL_PREFIX = "session-presence:";

/** The presence channel of a live session, keyed by the signed-in user's id (not yet subscribed). */
export function presenceChannel(sessionId: string, userId: string): RealtimeChannel {
  return backend().channel(PRESENCE_CHANNEL_PREFIX + sessionId, { config: { presence: { key: userId } } });
}

export function removeChannel(channel: RealtimeChannel): Promise<unknown> {
  return backend().removeChannel(channel);
}
