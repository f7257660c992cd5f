// The self-started focus session. PLACEHOLDER: the focus-session work replaces these actions.
import type { LockType } from "../../domain/types";
import type { SliceCreator } from "../types";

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

export const FOCUS_SESSION_KEY = "vantoro_session";

export const focusSessionInitial = (): FocusSessionState => ({
  isLocked: false,
  lockType: "timer",
  timerDuration: 25,
  timeLeft: 0,
  sessionStartError: null,
});

export const createFocusSessionSlice: SliceCreator<FocusSessionActions> = (set) => ({
  setTimerDuration: (minutes) => set({ timerDuration: minutes }),
  clearSessionStartError: () => set({ sessionStartError: null }),
  startSession: async () => {},
  unlockSession: async () => set({ isLocked: false, timeLeft: 0 }),
  tickTimer: () => {},
  syncSessionFromService: async () => {},
});
