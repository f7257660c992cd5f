// A running class session the student can still join, above every tab, with the last join or leave error.
import { X } from "lucide-react";
import { useEffect, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../../stores/appStore";
import { bannerTimeLeft, wholeSecondsLeft } from "./inviteLabels";

/** Redraws every second while ON. */
function useSecondTick(on: boolean): void {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!on) return;
    const timer = setInterval(() => setTick((n) => n + 1), 1_000);
    return () => clearInterval(timer);
  }, [on]);
}

export function ClassSessionBanner() {
  const s = useAppStore(
    useShallow((st) => ({
      available: st.availableClassSession,
      pending: st.sessionActionPending,
      error: st.sessionActionError,
      join: st.joinAvailableClassSession,
      clearError: st.clearSessionActionError,
    })),
  );
  const endsAt = s.available?.endsAt ?? null;
  useSecondTick(endsAt !== null);
  const remaining = wholeSecondsLeft(endsAt, Date.now());
  const expired = endsAt !== null && remaining === 0;
  useEffect(() => {
    if (expired) void useAppStore.getState().checkActiveSession();
  }, [expired, s.available?.sessionId]);

  const shown = s.available !== null && !expired;
  if (!shown && !s.error) return null;
  return (
    <div className="mx-auto mb-6 max-w-3xl space-y-2">
      {shown && (
        <section
          aria-label="Laufende Fokus-Session"
          className="flex items-center gap-3 rounded-2xl border border-indigo-200 bg-indigo-50 px-5 py-3"
        >
          <span aria-hidden="true" className="relative flex h-2.5 w-2.5">
            <span className="absolute inline-flex h-full w-full animate-ping rounded-full bg-indigo-400 opacity-75" />
            <span className="relative inline-flex h-2.5 w-2.5 rounded-full bg-indigo-600" />
          </span>
          <p className="flex-1 text-sm text-slate-700">
            <span className="font-semibold text-slate-900">Fokus-Session läuft</span> · {s.available!.className} ·{" "}
            <span data-testid="banner-time-left" className="tabular-nums">
              {bannerTimeLeft(remaining)}
            </span>
          </p>
          <button
            type="button"
            onClick={() => void s.join()}
            disabled={s.pending}
            className="inline-flex min-w-28 items-center justify-center rounded-full bg-indigo-600 px-4 py-1.5 text-sm font-semibold text-white hover:bg-indigo-700 disabled:opacity-70"
          >
            {s.pending ? (
              <span
                role="progressbar"
                aria-label="Wird beigetreten"
                className="h-4 w-4 animate-spin rounded-full border-2 border-white/40 border-t-white"
              />
            ) : s.available!.availability === "rejoin" ? (
              "Wieder beitreten"
            ) : (
              "Beitreten"
            )}
          </button>
        </section>
      )}
      {s.error && (
        <p role="alert" className="flex items-center gap-2 rounded-xl bg-red-50 px-4 py-2 text-sm text-red-700">
          <span className="flex-1">{s.error}</span>
          <button
            type="button"
            aria-label="Fehler schliessen"
            onClick={s.clearError}
            className="rounded p-1 hover:bg-red-100"
          >
            <X aria-hidden="true" size={14} />
          </button>
        </p>
      )}
    </div>
  );
}
