// The self-started focus session: start, countdown, early end and the restore after a restart.
import { track } from "../../analytics/analytics";
import { AnalyticsEvent } from "../../analytics/events";
import type { LockType } from "../../domain/types";
import { clampMinutes, MAX_SESSION_MINUTES, sessionCommands } from "../../features/focusSession/sessionCommands";
import { readSessionRecord, removeSessionRecord, writeSessionRecord } from "../../features/focusSession/sessionRecord";
import { invoke } from "../../native/native";
import type { SliceCreator, SliceReset } from "../types";

export { FOCUS_SESSION_KEY } from "../../features/focusSession/sessionRecord";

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

export const CLASS_SESSION_ACTIVE_TEXT =
  "Eine Kurs-Session ist aktiv. Beende sie zuerst, um selbst eine Session zu starten.";
export const NO_PROFILE_TEXT = "Wähle zuerst ein verfügbares Profil.";
export const SERVICE_UNREACHABLE_TEXT =
  "Der Schutzdienst ist nicht erreichbar und konnte nicht automatisch repariert werden. Bitte App neu starten.";
export const START_FAILED_TEXT = "Die Session konnte nicht gestartet werden (Schutzdienst). Bitte erneut versuchen.";

export const focusSessionInitial = (): FocusSessionState => ({
  isLocked: false,
  lockType: "timer",
  timerDuration: 25,
  timeLeft: 0,
  sessionStartError: null,
});

function endServiceSession(failureLine: string): Promise<void> {
  return invoke("end_session").then(
    () => {},
    (error) => console.error(failureLine, error),
  );
}

// A self-started session belongs to the account that started it.
export const resetFocusSession: SliceReset<FocusSessionState> = () => {
  // Fails when none runs or the service is away; the next account starts clean either way.
  invoke("end_session").catch(() => {});
  removeSessionRecord();
  return focusSessionInitial();
};

export const createFocusSessionSlice: SliceCreator<FocusSessionActions> = (set, get) => ({
  setTimerDuration: (minutes) => set({ timerDuration: clampMinutes(minutes) }),

  clearSessionStartError: () => set({ sessionStartError: null }),

  startSession: async (lockType) => {
    set({ sessionStartError: null });
    const s = get();
    if (s.classState !== "idle") {
      set({ sessionStartError: CLASS_SESSION_ACTIVE_TEXT });
      return;
    }
    const profile = s.profiles.find((p) => p.id === s.activeProfileId);
    if (!profile) {
      set({ sessionStartError: NO_PROFILE_TEXT });
      return;
    }
    const student = s._autoJoinUserId;
    const minutes = Math.min(s.timerDuration, MAX_SESSION_MINUTES);

    let health = await get().checkProtectionHealth();
    if (!health.service) health = await get().healProtection();
    if (get()._autoJoinUserId !== student) return;
    if (!health.service) {
      set({ sessionStartError: SERVICE_UNREACHABLE_TEXT });
      return;
    }

    const seconds = minutes * 60;
    set({ isLocked: true, lockType, timeLeft: seconds });
    writeSessionRecord(lockType, seconds);

    let accepted = 0;
    try {
      for (const { command, args } of sessionCommands(profile, seconds, lockType)) {
        await invoke(command, args as never);
        accepted += 1;
      }
    } catch (error) {
      console.error("Failed to start enforcement:", error);
      // Half a session would keep programs blocked with nothing on screen to end it.
      if (accepted > 0) await endServiceSession("Failed to withdraw the partly started session:");
      removeSessionRecord();
      set({ isLocked: false, timeLeft: 0, sessionStartError: START_FAILED_TEXT });
      return;
    }
    if (get().isLocked) track(AnalyticsEvent.FocusSessionStarted, { duration_min: minutes, source: "self" });
  },

  tickTimer: () => {
    const s = get();
    if (s.classState === "active") {
      const next = Math.max(0, s.classTimeLeft - 1);
      set({ classTimeLeft: next, timeLeft: next });
      return;
    }
    if (!s.isLocked || s.classState !== "idle" || s.timeLeft <= 0) return;
    const next = s.timeLeft - 1;
    if (next > 0) {
      set({ timeLeft: next });
      return;
    }
    void endServiceSession("Failed to stop session:");
    removeSessionRecord();
    track(AnalyticsEvent.FocusSessionCompleted, { duration_min: s.timerDuration, source: "self" });
    set({ isLocked: false, timeLeft: 0 });
  },

  unlockSession: async () => {
    const s = get();
    if (s.isLocked) {
      const spent = Math.max(0, Math.round((s.timerDuration * 60 - s.timeLeft) / 60));
      track(AnalyticsEvent.FocusSessionAborted, { duration_min: spent, source: "self" });
    }
    await endServiceSession("Failed to stop session:");
    removeSessionRecord();
    set({ isLocked: false, timeLeft: 0 });
  },

  syncSessionFromService: async () => {
    if (get().classState === "active") return;
    const student = get()._autoJoinUserId;
    let status;
    try {
      status = await invoke("get_session_status");
    } catch {
      if (get()._autoJoinUserId !== student || get().classState !== "idle") return;
      const record = readSessionRecord();
      // A record without time left would lock the screen with nothing to count down.
      if (record?.isLocked && record.timeLeft > 0) {
        set({ isLocked: true, lockType: record.lockType, timeLeft: record.timeLeft });
      }
      return;
    }
    // A class session that began meanwhile owns the lock; another student's answer is not ours.
    if (get()._autoJoinUserId !== student || get().classState === "active") return;
    if (status.active && status.timer_remaining > 0) {
      set({
        isLocked: true,
        timeLeft: Math.floor(status.timer_remaining),
        lockType: readSessionRecord()?.lockType ?? "timer",
      });
    } else if (!get().isLocked) {
      removeSessionRecord();
      set({ isLocked: false, timeLeft: 0 });
    }
  },
});
