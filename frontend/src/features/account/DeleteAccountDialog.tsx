// Deletes the account after the student typed the confirmation word.
import { LoaderCircle, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useAuthStore } from "../../stores/authStore";

export const CONFIRMATION_WORD = "LÖSCHEN";

export function DeleteAccountDialog({ onClose }: { onClose: () => void }) {
  const deleteAccount = useAuthStore((s) => s.deleteAccount);
  const [typed, setTyped] = useState("");
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const loadingRef = useRef(false);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !loadingRef.current) onClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [onClose]);

  const confirm = async () => {
    if (typed !== CONFIRMATION_WORD || loadingRef.current) return;
    loadingRef.current = true;
    setLoading(true);
    setError(null);
    const result = await deleteAccount();
    loadingRef.current = false;
    setLoading(false);
    // On success the sign-in screen takes the dialog's place.
    if (!result.success) setError(result.error || "Unbekannter Fehler");
  };

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-slate-900/50 p-4 backdrop-blur-sm">
      <div
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="delete-account-title"
        aria-describedby="delete-account-text"
        className="w-full max-w-md rounded-2xl bg-white p-6 text-center shadow-2xl"
      >
        <span className="mx-auto mb-4 flex h-12 w-12 items-center justify-center rounded-full bg-red-50">
          <Trash2 className="h-6 w-6 text-red-600" aria-hidden />
        </span>
        <h2 id="delete-account-title" className="text-lg font-bold text-slate-900">
          Account löschen?
        </h2>
        <p id="delete-account-text" className="mt-2 text-sm text-slate-600">
          Dein Account und <strong className="text-slate-900">alle Daten</strong> (Profile, Kurse, etc.) werden
          unwiderruflich gelöscht. Diese Aktion kann nicht rückgängig gemacht werden.
        </p>
        <form
          className="mt-5"
          onSubmit={(event) => {
            event.preventDefault();
            void confirm();
          }}
        >
          <label className="block text-sm text-slate-700">
            Tippe <span className="font-semibold text-red-600">{CONFIRMATION_WORD}</span> zur Bestätigung
            <input
              autoFocus
              value={typed}
              placeholder={CONFIRMATION_WORD}
              autoComplete="off"
              spellCheck={false}
              disabled={loading}
              onChange={(event) => setTyped(event.currentTarget.value)}
              className="mt-2 block w-full rounded-xl border border-slate-300 px-3 py-2.5 text-center text-base font-semibold tracking-widest text-slate-900 outline-none focus:border-red-500 focus:ring-2 focus:ring-red-200 disabled:bg-slate-100"
            />
          </label>
          {error !== null && (
            <p role="alert" className="mt-4 text-sm text-red-600">
              {error}
            </p>
          )}
          <div className="mt-6 grid grid-cols-2 gap-3">
            <button
              type="button"
              onClick={onClose}
              disabled={loading}
              className="rounded-xl border border-slate-300 px-4 py-2.5 font-medium text-slate-700 hover:bg-slate-50 disabled:cursor-not-allowed disabled:opacity-50"
            >
              Abbrechen
            </button>
            <button
              type="submit"
              disabled={typed !== CONFIRMATION_WORD || loading}
              className="flex items-center justify-center gap-1 rounded-xl bg-red-600 px-4 py-2.5 font-semibold text-white hover:bg-red-700 disabled:cursor-not-allowed disabled:opacity-50"
            >
              {loading ? (
                <>
                  <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden /> Lösche...
                </>
              ) : (
                "Account löschen"
              )}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
