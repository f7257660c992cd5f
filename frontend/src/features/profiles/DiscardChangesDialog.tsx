// Asks before a tab change throws away unsaved profile edits.
import { useEffect, useRef } from "react";
import { useAppStore } from "../../stores/appStore";

export function DiscardChangesDialog() {
  const confirmLeave = useAppStore((s) => s.confirmLeave);
  const cancelLeave = useAppStore((s) => s.cancelLeave);
  const cancelRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    cancelRef.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") cancelLeave();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [cancelLeave]);

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/40 p-4"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) cancelLeave();
      }}
    >
      <div
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="discard-title"
        aria-describedby="discard-text"
        className="w-full max-w-sm rounded-2xl bg-white p-6 shadow-xl"
      >
        <h2 id="discard-title" className="text-lg font-semibold text-slate-900">
          Änderungen verwerfen?
        </h2>
        <p id="discard-text" className="mt-2 text-sm text-slate-600">
          Deine Änderungen an diesem Profil sind noch nicht gespeichert.
        </p>
        <div className="mt-6 flex justify-end gap-3">
          <button
            ref={cancelRef}
            type="button"
            onClick={cancelLeave}
            className="rounded-lg px-4 py-2 text-slate-700 hover:bg-slate-100"
          >
            Abbrechen
          </button>
          <button
            type="button"
            onClick={confirmLeave}
            className="rounded-lg bg-red-600 px-4 py-2 font-semibold text-white hover:bg-red-700"
          >
            Verwerfen
          </button>
        </div>
      </div>
    </div>
  );
}
