// Ends a "text" lock early once the student typed the sentence exactly; pasting is refused.
import { Lock } from "lucide-react";
import { useEffect, useState } from "react";
import { track } from "../../analytics/analytics";
import { AnalyticsEvent } from "../../analytics/events";
import { UNLOCK_SENTENCE } from "./unlockSentence";

export const PASTE_REFUSED_TEXT = "Netter Versuch! Einfügen ist deaktiviert. Du musst den Text abtippen.";

export function TypingChallenge({ onSuccess, onCancel }: { onSuccess: () => void; onCancel: () => void }) {
  const [typed, setTyped] = useState("");
  const [pasteRefused, setPasteRefused] = useState(false);
  const matches = typed === UNLOCK_SENTENCE;

  useEffect(() => track(AnalyticsEvent.TypingChallengeShown), []);

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/70 p-4">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="typing-challenge-title"
        className="w-full max-w-xl rounded-2xl bg-white p-6 text-slate-900 shadow-xl"
      >
        <div className="flex items-center gap-3">
          <span className="flex h-10 w-10 items-center justify-center rounded-xl bg-slate-100">
            <Lock aria-hidden="true" size={20} />
          </span>
          <h2 id="typing-challenge-title" className="text-lg font-semibold">
            Session gesperrt
          </h2>
        </div>
        <p className="mt-3 text-sm text-slate-600">
          Um die Session vorzeitig zu entsperren, tippe den folgenden Text exakt ab.
        </p>
        <p
          data-testid="unlock-sentence"
          className="mt-3 select-none rounded-xl bg-slate-100 p-4 font-mono text-sm leading-relaxed"
          onCopy={(event) => event.preventDefault()}
        >
          {UNLOCK_SENTENCE}
        </p>
        <textarea
          aria-label="Text abtippen"
          placeholder="Tippe den Text hier ein..."
          value={typed}
          onChange={(event) => setTyped(event.target.value)}
          onPaste={(event) => {
            event.preventDefault();
            setPasteRefused(true);
          }}
          onDrop={(event) => event.preventDefault()}
          rows={4}
          spellCheck={false}
          autoComplete="off"
          className="mt-3 w-full resize-none rounded-xl border border-slate-300 p-3 font-mono text-sm focus:border-indigo-500 focus:outline-none"
        />
        <p
          data-testid="typed-count"
          className={`mt-1 text-right text-xs ${matches ? "text-emerald-600" : "text-slate-500"}`}
        >
          {typed.length} / {UNLOCK_SENTENCE.length} Zeichen
        </p>
        <div className="mt-5 flex justify-end gap-3">
          <button type="button" onClick={onCancel} className="rounded-lg px-4 py-2 text-slate-700 hover:bg-slate-100">
            Aufgeben
          </button>
          <button
            type="button"
            disabled={!matches}
            onClick={() => {
              track(AnalyticsEvent.TypingChallengePassed);
              onSuccess();
            }}
            className="rounded-lg bg-indigo-600 px-4 py-2 font-semibold text-white hover:bg-indigo-700 disabled:cursor-not-allowed disabled:opacity-40"
          >
            Session entsperren
          </button>
        </div>
      </div>
      {pasteRefused && (
        <div className="fixed inset-0 z-[60] flex items-center justify-center bg-black/40 p-4">
          <div
            role="alertdialog"
            aria-modal="true"
            aria-describedby="paste-refused-text"
            className="w-full max-w-sm rounded-2xl bg-white p-6 shadow-xl"
          >
            <p id="paste-refused-text" className="text-slate-800">
              {PASTE_REFUSED_TEXT}
            </p>
            <div className="mt-5 flex justify-end">
              <button
                type="button"
                autoFocus
                onClick={() => setPasteRefused(false)}
                className="rounded-lg bg-indigo-600 px-4 py-2 font-semibold text-white hover:bg-indigo-700"
              >
                OK
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
