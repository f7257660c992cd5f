// Realtime: four change subscriptions that tell the front end when the student's participations, the live
// sessions, the class memberships or the classes change, a 30 s check for what they miss, and the student's
// announcement on the presence channel of the class session taken part in.
import type { RealtimeChannel } from "@supabase/supabase-js";
import { signedInUserId } from "../../backend/signedInUser";
import { isOnline } from "../../backend/client";
import { drawPresenceInstanceId } from "../../backend/presenceInstance";
import {
  presenceChannel,
  removeChannel,
  subscribeSignedIn,
  subscribeTableChanges,
  type ChangeNotice,
} from "../../backend/services";
import type { ProtectionState } from "../../domain/types";
import { forgetDecision } from "../../features/classSession/classDecisions";
import { invokeLogged, uiLog } from "../../native/native";
import type { SliceCreator, SliceReset } from "../types";

export const SESSION_CHECK_MS = 30_000;
/** While idle and online the check runs on every 4th tick only (every 120 s). */
export const IDLE_CHECK_EVERY = 4;
export const PRESENCE_REPUBLISH_MS = 180_000;

export interface RealtimeState {
  _sessionChannels: RealtimeChannel[];
  _presenceChannel: RealtimeChannel | null;
  _presenceSessionId: string | null;
  _presenceStudentId: string | null;
  _presenceHeartbeat: ReturnType<typeof setInterval> | null;
  _heartbeatInterval: ReturnType<typeof setInterval> | null;
  _subscriptionVersion: number;
}

export interface RealtimeActions {
  republishPresence: () => Promise<void>;
  subscribeToSessions: (studentId: string) => void;
  unsubscribeFromSessions: () => void;
  _joinPresence: (sessionId: string) => Promise<void>;
}

/** What the teacher sees of the student: online since when, from which page load, and how well protected. */
export interface PresencePayload {
  student_id: string;
  online_at: string;
  instance: string;
  protection: {
    service: boolean;
    bridge: boolean;
    extension: string;
    overall: string;
    browsers: { exe: string; name: string; status: string }[];
  };
}

export const realtimeInitial = (): RealtimeState => ({
  _sessionChannels: [],
  _presenceChannel: null,
  _presenceSessionId: null,
  _presenceStudentId: null,
  _presenceHeartbeat: null,
  _heartbeatInterval: null,
  _subscriptionVersion: 0,
});

function drop(channel: RealtimeChannel): void {
  removeChannel(channel).catch((error) => console.warn("Removing a channel failed:", error));
}

/** Leaves the presence channel and stops its heartbeat; gives the members that say so. */
export function leavePresence(
  state: RealtimeState,
): Pick<RealtimeState, "_presenceChannel" | "_presenceSessionId" | "_presenceStudentId" | "_presenceHeartbeat"> {
  if (state._presenceChannel) drop(state._presenceChannel);
  if (state._presenceHeartbeat !== null) clearInterval(state._presenceHeartbeat);
  return { _presenceChannel: null, _presenceSessionId: null, _presenceStudentId: null, _presenceHeartbeat: null };
}

/** Ends the session subscriptions and their heartbeat; a new version lets late answers of the old ones be dropped. */
function endSubscriptions(
  state: RealtimeState,
): Pick<RealtimeState, "_sessionChannels" | "_heartbeatInterval" | "_subscriptionVersion"> {
  state._sessionChannels.forEach(drop);
  if (state._heartbeatInterval !== null) clearInterval(state._heartbeatInterval);
  return { _sessionChannels: [], _heartbeatInterval: null, _subscriptionVersion: state._subscriptionVersion + 1 };
}

// The subscription version outlives the account: it only ever counts up.
export const resetRealtime: SliceReset<RealtimeState> = (state) => {
  const ended = endSubscriptions(state);
  leavePresence(state);
  return { ...realtimeInitial(), _subscriptionVersion: ended._subscriptionVersion };
};

/** The announcement: the protection record without anything but the browsers' name, program and state. */
export function presencePayload(studentId: string, health: ProtectionState): PresencePayload {
  const { service, bridge, extension, overall, browsers } = health;
  return {
    student_id: studentId,
    online_at: new Date().toISOString(),
    instance: drawPresenceInstanceId(),
    protection: {
      service,
      bridge,
      extension,
      overall,
      browsers: browsers.map(({ exe, name, status }) => ({ exe, name, status })),
    },
  };
}

/** Publishes PAYLOAD as the client's presence on CHANNEL; a failure only means the next trigger tries again. */
async function announce(channel: RealtimeChannel, payload: PresencePayload): Promise<boolean> {
  try {
    return (await channel.track(payload)) === "ok";
  } catch (error) {
    console.warn("Presence announcement failed:", error);
    return false;
  }
}

function logStatus(label: string): (status: string, error?: Error) => void {
  return (status, error) => console.info(`[Realtime] ${label} channel:`, status, error?.message ?? "");
}

const SUBSCRIBED = "SUBSCRIBED";

export const createRealtimeSlice: SliceCreator<RealtimeActions> = (set, get) => {
  const refreshPlan = () => void get().refreshScheduleData();
  const check = () => void get().checkActiveSession();

  /** A live session changed: the service looks again, and the joinable session follows the row. */
  const liveSessionChanged = (student: string, row: ChangeNotice["new"]) => {
    void invokeLogged("refresh_lesson");
    const joinable = get().availableClassSession;
    if (!joinable || typeof row.id !== "string" || row.id !== joinable.sessionId) return;
    if (row.status === "ended") {
      forgetDecision(student, joinable);
      set({ availableClassSession: null, sessionActionError: null });
    } else if (typeof row.profile_id === "string" && row.profile_id !== "" && row.profile_id !== joinable.profileId) {
      set({ availableClassSession: { ...joinable, profileId: row.profile_id } });
    }
  };

  const subscribeAll = (student: string, n: number): RealtimeChannel[] => {
    const participants = logStatus("participants");
    const schedules = logStatus("class schedules");
    const names = (change: ChangeNotice) => change.new.student_id === student || change.old.student_id === student;
    return [
      subscribeTableChanges(
        {
          channel: `student-participants-${n}`,
          table: "session_participants",
          event: "*",
          filter: `student_id=eq.${student}`,
        },
        check,
        (status, error) => {
          participants(status, error);
          if (status === SUBSCRIBED) check();
        },
      ),
      subscribeTableChanges(
        { channel: `student-sessions-${n}`, table: "live_sessions", event: "*" },
        (change) => liveSessionChanged(student, change.new),
        logStatus("sessions"),
      ),
      subscribeTableChanges(
        { channel: `student-memberships-${n}`, table: "class_memberships", event: "*" },
        (change) => {
          if (!names(change)) return;
          refreshPlan();
          if (get().classState !== "idle") check();
        },
        logStatus("memberships"),
      ),
      subscribeTableChanges(
        { channel: `student-class-schedules-${n}`, table: "classes", event: "UPDATE" },
        refreshPlan,
        (status, error) => {
          schedules(status, error);
          if (status === SUBSCRIBED) refreshPlan();
        },
      ),
    ];
  };

  /** The 30 s check: every tick during a class session or offline, else every 4th. */
  const startCheck = () => {
    let ticks = 0;
    return setInterval(() => {
      ticks += 1;
      if (get().classState !== "idle" || ticks % IDLE_CHECK_EVERY === 0 || !isOnline()) check();
    }, SESSION_CHECK_MS);
  };

  return {
    republishPresence: async () => {
      const { _presenceChannel: channel, _presenceStudentId: student, protectionHealth } = get();
      if (!channel || !student || channel.state !== "joined") return;
      await announce(channel, presencePayload(student, protectionHealth));
    },

    subscribeToSessions: (studentId) => {
      const n = get()._subscriptionVersion + 1;
      const s = get();
      s._sessionChannels.forEach(drop);
      if (s._heartbeatInterval !== null) clearInterval(s._heartbeatInterval);
      set({ _subscriptionVersion: n, _sessionChannels: [], _heartbeatInterval: null });
      const channels = subscribeAll(studentId, n);
      set({ _sessionChannels: channels, _heartbeatInterval: startCheck() });
      uiLog(`[Realtime] subscribed (v${n})`);
    },

    unsubscribeFromSessions: () => set(endSubscriptions(get())),

    _joinPresence: async (sessionId) => {
      if (!sessionId || sessionId === get()._presenceSessionId) return;
      // Set before the first wait, so a second call for this session during setup does nothing.
      set({ _presenceSessionId: sessionId });
      const userId = await signedInUserId();
      uiLog(`[Presence:setup] ${JSON.stringify({ sessionId, userId })}`);
      // The class-session view was cleaned up, or another session taken over, while the user was read.
      if (get()._presenceSessionId !== sessionId) return;
      if (!userId) {
        set({ _presenceSessionId: null });
        return;
      }
      const previous = get();
      if (previous._presenceChannel) drop(previous._presenceChannel);
      if (previous._presenceHeartbeat !== null) clearInterval(previous._presenceHeartbeat);

      const channel = presenceChannel(sessionId, userId);
      subscribeSignedIn(channel, (status) => {
        uiLog(`[Presence:status] ${status} ${JSON.stringify({ sessionId })}`);
        if (status !== SUBSCRIBED) return;
        void announce(channel, presencePayload(userId, get().protectionHealth)).then((tracked) => {
          if (tracked) uiLog(`[Presence:tracked] ${sessionId}`);
        });
      });
      const heartbeat = setInterval(() => void get().republishPresence(), PRESENCE_REPUBLISH_MS);
      set({ _presenceChannel: channel, _presenceStudentId: userId, _presenceHeartbeat: heartbeat });
    },
  };
};
