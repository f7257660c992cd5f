// Realtime subscriptions and presence. PLACEHOLDER apart from ending them: the presence work
// replaces subscribing and announcing.
import type { RealtimeChannel } from "@supabase/supabase-js";
import { removeChannel } from "../../backend/services";
import type { SliceCreator, SliceReset } from "../types";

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

export const createRealtimeSlice: SliceCreator<RealtimeActions> = (set, get) => ({
  republishPresence: async () => {},
  subscribeToSessions: () => {
    get().unsubscribeFromSessions();
    set((s) => ({ _subscriptionVersion: s._subscriptionVersion + 1 }));
  },
  unsubscribeFromSessions: () => set(endSubscriptions(get())),
  _joinPresence: async () => {},
});
