// The self-started focus session. PLACEHOLDER: the focus-session work replaces these actions.
import type { LockType } from "../../domain/types";
import { invoke } from "../../native/native";
import type { SliceCreator, SliceReset } from "../types";

export interface FocusSessionState {
  isLocked: boolean;
  lockType: LockType;
  timerDuration: number;
  timeLeft: number;
  sessionStartError: string | null;
}

export interface FocusSessionActions {
  setTimerDuration: (minutes: number) => void;
  clearSessionStartError: () => void;
  startSession: (lockType: LockType) => Promise<void>;
  unlockSession: () => Promise<void>;
  tickTimer: () => void;
  syncSessionFromService: () => Promise<void>;
}

const FOCUS_SESSION_KEY = "vantoro_session";

export const focusSessionInitial = (): FocusSessionState => ({
  isLocked: false,
  lockType: "timer",
  timerDuration: 25,
  timeLeft: 0,
  sessionStartError: null,
});

// A self-started session belongs to the account that started it.
export const resetFocusSession: SliceReset<FocusSessionState> = () => {
  // Fails when none runs or the service is away; the next account starts clean either way.
  invoke("end_session").catch(() => {});
  try {
    localStorage.removeItem(FOCUS_SESSION_KEY);
  } catch {
    // Nothing to clean up when storage is unavailable.
  }
  return focusSessionInitial();
};

export const createFocusSessionSlice: SliceCreator<FocusSessionActions> = (set) => ({
  setTimerDuration: (minutes) => set({ timerDuration: minutes }),
  clearSessionStartError: () => set({ sessionStartError: null }),
  startSession: async () => {},
  unlockSession: async () => set({ isLocked: false, timeLeft: 0 }),
  tickTimer: () => {},
  syncSessionFromService: async () => {},
});
