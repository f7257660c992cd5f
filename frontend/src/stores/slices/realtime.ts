// Realtime subscriptions and presence. PLACEHOLDER apart from ending them: the presence work
// replaces subscribing and announcing.
import type { RealtimeChannel } from "@supabase/supabase-js";
import { removeChannel } from "../../backend/services";
import type { SliceCreator } from "../types";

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

/** Leaves the presence channel and stops its heartbeat. */
export function leavePresence(state: RealtimeState): Pick<RealtimeState, "_presenceChannel" | "_presenceHeartbeat"> {
  if (state._presenceChannel) drop(state._presenceChannel);
  if (state._presenceHeartbeat !== null) clearInterval(state._presenceHeartbeat);
  return { _presenceChannel: null, _presenceHeartbeat: null };
}

export const createRealtimeSlice: SliceCreator<RealtimeActions> = (set, get) => ({
  republishPresence: async () => {},
  subscribeToSessions: () => {
    get().unsubscribeFromSessions();
    set((s) => ({ _subscriptionVersion: s._subscriptionVersion + 1 }));
  },
  unsubscribeFromSessions: () => {
    const { _sessionChannels, _heartbeatInterval } = get();
    _sessionChannels.forEach(drop);
    if (_heartbeatInterval !== null) clearInterval(_heartbeatInterval);
    set((s) => ({
      _sessionChannels: [],
      _heartbeatInterval: null,
      _subscriptionVersion: s._subscriptionVersion + 1,
    }));
  },
  _joinPresence: async () => {},
});
