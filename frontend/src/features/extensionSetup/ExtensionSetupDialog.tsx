// The extension-setup dialog: every browser with its state, until each has the extension.
import { CircleHelp, Globe, LoaderCircle, PartyPopper, ShieldCheck, X } from "lucide-react";
import { useEffect, useId, useRef } from "react";
import { useShallow } from "zustand/react/shallow";
import { openUrl } from "../../native/native";
import { useAppStore } from "../../stores/appStore";
import { useEscapeKey } from "../../ui/useEscapeKey";
import { allBrowsersReady, browserReadiness } from "../protection/readiness";
import { recheckWhileActive } from "../protection/recheckWhileActive";
import { BrowserSetupRow } from "./BrowserSetupRow";
import { SETUP_HELP_URL } from "./storePages";
import { SETUP_TEXT, SETUP_TITLE } from "./setupTexts";

/** After the last browser turned ready, an automatically opened dialog closes by itself this much later. */
export const AUTO_CLOSE_MS = 1_600;

function openHelp(): void {
  openUrl(SETUP_HELP_URL).catch((error) => console.warn("Opening the help page failed:", error));
}

function SetupDialog() {
  const s = useAppStore(
    useShallow((st) => ({
      browsers: st.protectionHealth.browsers,
      auto: st.extSetupAuto,
      close: st.closeExtSetup,
    })),
  );
  const titleId = useId();
  const cardRef = useRef<HTMLDivElement>(null);
  const allReady = allBrowsersReady(s.browsers);
  const readyCount = s.browsers.filter((b) => browserReadiness(b) === "ready").length;

  recheckWhileActive(true);
  useEscapeKey(s.close);
  useEffect(() => cardRef.current?.focus(), []);

  // Closes by itself only after the browsers became ready while it was open.
  const wasReady = useRef(allReady);
  useEffect(() => {
    const becameReady = allReady && !wasReady.current;
    wasReady.current = allReady;
    if (!becameReady || !s.auto) return;
    const timer = setTimeout(() => useAppStore.getState().closeExtSetup(), AUTO_CLOSE_MS);
    return () => clearTimeout(timer);
  }, [allReady, s.auto]);

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-slate-900/50 p-4">
      <div
        ref={cardRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        className="relative flex max-h-full w-full max-w-lg flex-col overflow-hidden rounded-2xl bg-white shadow-2xl outline-none"
      >
        <button
          type="button"
          aria-label="Schliessen"
          onClick={s.close}
          className="absolute right-3 top-3 rounded-full p-1.5 text-white/80 hover:bg-white/15 hover:text-white"
        >
          <X className="h-5 w-5" aria-hidden />
        </button>
        <header className={`px-6 pb-5 pt-6 text-white ${allReady ? "bg-emerald-600" : "bg-indigo-600"}`}>
          <div className="flex items-center gap-3">
            <span className="flex h-11 w-11 items-center justify-center rounded-xl bg-white/15">
              {allReady ? (
                <PartyPopper className="h-6 w-6" aria-hidden />
              ) : (
                <ShieldCheck className="h-6 w-6" aria-hidden />
              )}
            </span>
            {s.browsers.length > 0 && (
              <span className="rounded-full bg-white/20 px-2.5 py-0.5 text-xs font-semibold">
                {`${readyCount} / ${s.browsers.length} bereit`}
              </span>
            )}
          </div>
          <h2 id={titleId} className="mt-4 pr-6 text-xl font-bold">
            {allReady ? "Browser-Schutz ist aktiv 🎉" : SETUP_TITLE}
          </h2>
          <p className="mt-1 text-sm text-white/85">
            {allReady ? "Alles bereit. Vantoro blockiert ablenkende Seiten während deiner Sessions." : SETUP_TEXT}
          </p>
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto px-6 py-5">
          {s.browsers.length === 0 ? (
            <div className="flex items-start gap-3 rounded-xl border border-slate-200 bg-slate-50 p-4 text-sm text-slate-700">
              <Globe className="mt-0.5 h-5 w-5 shrink-0 text-slate-500" aria-hidden />
              <p>
                Kein unterstützter Browser gefunden. Öffne <strong>Chrome</strong> oder <strong>Edge</strong>, dann
                erscheint er hier automatisch.
              </p>
            </div>
          ) : (
            <>
              <ul className="space-y-3">
                {s.browsers.map((browser) => (
                  <BrowserSetupRow key={browser.exe} browser={browser} primary />
                ))}
              </ul>
              {!allReady && (
                <p className="mt-4 flex items-center gap-2 text-sm text-slate-600">
                  <LoaderCircle className="h-4 w-4 shrink-0 animate-spin text-indigo-600" aria-hidden />
                  Sobald du die Erweiterung hinzufügst, erscheint hier automatisch ein grünes Häkchen.
                </p>
              )}
            </>
          )}
        </div>
        <footer className="flex items-center justify-between gap-3 border-t border-slate-100 px-6 py-4">
          <button
            type="button"
            onClick={openHelp}
            className="flex items-center gap-1.5 rounded-lg px-2 py-1.5 text-sm font-medium text-slate-600 hover:bg-slate-100"
          >
            <CircleHelp className="h-4 w-4" aria-hidden />
            Hilfe
          </button>
          <button
            type="button"
            onClick={s.close}
            className={`rounded-lg px-5 py-2 text-sm font-semibold text-white ${
              allReady ? "bg-emerald-600 hover:bg-emerald-700" : "bg-indigo-600 hover:bg-indigo-700"
            }`}
          >
            {allReady ? "Fertig" : "Später"}
          </button>
        </footer>
      </div>
    </div>
  );
}

export function ExtensionSetupDialog() {
  const open = useAppStore((s) => s.extSetupOpen);
  return open ? <SetupDialog /> : null;
}
