// The listeners and timers the root screen keeps running, one hook per concern.
import { useEffect, useRef } from "react";
import { isOnline, subscribeOnline } from "../backend/client";
import { invoke, listenUntilReleased, uiLog } from "../native/native";
import { useAppStore } from "../stores/appStore";
import { useAuthStore } from "../stores/authStore";

export const HEALTH_POLL_MS = 7_000;
export const PLAN_REFRESH_MS = 300_000;
export const UPDATE_DEFER_MS = 20_000;
export const SESSION_TICK_MS = 1_000;
export const OFFLINE_OFFER_MS = 30_000;

const app = () => useAppStore.getState();
const auth = () => useAuthStore.getState();

/** The first line the root writes, straight through the command (a failure leaves only a warning). */
export function useMountLog(): void {
  useEffect(() => {
    const session = auth().session ? "YES" : "null";
    invoke("write_ui_log", { message: `[App:mount] session=${session}` }).catch(() =>
      console.warn("write_ui_log not available"),
    );
  }, []);
}

/** Keeps a downloaded update from starting while the student looks at the window or an invitation. */
export function useUpdateDeferral(pendingInvite: unknown): void {
  const send = () => {
    if (document.hasFocus() || app().pendingInvite !== null) invoke("defer_update").catch(() => {});
  };
  useEffect(() => {
    send();
    const timer = setInterval(send, UPDATE_DEFER_MS);
    window.addEventListener("focus", send);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", send);
    };
  }, []);
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    send();
  }, [pendingInvite]);
}

/** Everything that follows a backend session of a (new) user. */
export function useSessionReaction(sessionUserId: string | null): void {
  useEffect(() => {
    uiLog(`[App:sessionEffect] session=${sessionUserId ?? "null"}`);
    let cancelled = false;
    if (sessionUserId !== null) {
      void auth().refreshNameGate();
      app().subscribeToSessions(sessionUserId);
      void (async () => {
        const steps = [
          () => app().refreshScheduleData(),
          () => app().syncLessonFromService(),
          () => app().syncSessionFromService(),
          () => app().checkActiveSession(),
          () => app().refreshUpcomingClassSessions(),
        ];
        for (const step of steps) {
          if (cancelled) return;
          await step();
        }
      })();
    }
    return () => {
      cancelled = true;
      app().unsubscribeFromSessions();
    };
  }, [sessionUserId]);
}

/** Installed apps for a known user; an offline start also mirrors the service's lesson and session. */
export function useUserReaction(userId: string | null): void {
  useEffect(() => {
    if (userId === null) return;
    void app().loadDetectedApps();
    if (auth().session === null) {
      void (async () => {
        await app().syncLessonFromService();
        await app().syncSessionFromService();
      })();
    }
  }, [userId]);
}

/**
 * An offline start with the cached account has no backend session, so no check asks the backend for sessions and
 * none falls back to the planned-lesson offer: the kept plan's running lesson is offered whenever the page goes
 * offline and every 30 s while it is, until a backend session lets the regular checks take over.
 */
export function useOfflineOffer(userId: string | null, hasSession: boolean): void {
  useEffect(() => {
    if (userId === null || hasSession) return;
    const offer = () => {
      if (!isOnline()) void app()._offerPlannedLesson();
    };
    offer();
    const timer = setInterval(offer, OFFLINE_OFFER_MS);
    const release = subscribeOnline((online) => {
      if (!online) offer();
    });
    return () => {
      clearInterval(timer);
      release();
    };
  }, [userId, hasSession]);
}

export function useLessonChanged(): void {
  useEffect(() => listenUntilReleased("lesson-changed", (lesson) => app().applyServiceLesson(lesson)), []);
}

/** While a user is known: the plan refresh and the skip action of lesson toasts. */
export function useKnownUserTimers(userId: string | null): void {
  useEffect(() => {
    if (userId === null) return;
    const timer = setInterval(() => void app().refreshScheduleData(), PLAN_REFRESH_MS);
    const release = listenUntilReleased("upcoming-session-skipped", (key) => {
      void app().setScheduleOccurrenceSkipped(key, true);
    });
    return () => {
      clearInterval(timer);
      release();
    };
  }, [userId]);
}

/** Checks the protection at once and every 7 s, healing when the service or the bridge is missing. */
export function useHealthPoll(): void {
  useEffect(() => {
    let alive = true;
    const cycle = async () => {
      const health = await app().checkProtectionHealth();
      if (alive && (!health.service || !health.bridge)) await app().healProtection();
    };
    void cycle();
    const timer = setInterval(() => void cycle(), HEALTH_POLL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, []);
}

/** When the student comes back to the window, everything that may have changed is read again. */
export function useReturnRefresh(userId: string | null): void {
  useEffect(() => {
    if (userId === null) return;
    const refresh = () => {
      if (document.visibilityState !== "visible") return;
      const s = app();
      void s.checkActiveSession();
      void s.checkProtectionHealth();
      void s.refreshScheduleData();
      if (s.detectedApps.length === 0) void s.loadDetectedApps();
    };
    document.addEventListener("visibilitychange", refresh);
    window.addEventListener("focus", refresh);
    return () => {
      document.removeEventListener("visibilitychange", refresh);
      window.removeEventListener("focus", refresh);
    };
  }, [userId]);
}

/** Back online with a known user: the plan and the class sessions are read again. */
export function useOnlineAgain(userId: string | null): void {
  const user = useRef(userId);
  user.current = userId;
  // Listeners hear only changes, so "online" here always means "was offline".
  useEffect(
    () =>
      subscribeOnline((online) => {
        if (!online || user.current === null) return;
        void app().refreshScheduleData();
        void app().checkActiveSession();
      }),
    [],
  );
}

export function useFailsafe(): void {
  useEffect(
    () =>
      listenUntilReleased("failsafe-triggered", () => {
        console.warn("Failsafe triggered: the interface is unlocked");
        const s = app();
        if (s.classState !== "idle") void s.leaveSession();
        else void s.unlockSession();
      }),
    [],
  );
}

export function useSessionTick(running: boolean): void {
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => app().tickTimer(), SESSION_TICK_MS);
    return () => clearInterval(timer);
  }, [running]);
}
