// The one confirmation form: title, text, "Abbrechen" (focused) and a confirm button that may run a while.
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { useEscapeKey } from "./useEscapeKey";

export interface ConfirmDialogProps {
  title: string;
  text: ReactNode;
  confirmLabel: string;
  danger?: boolean;
  /** May return a promise; the confirm button shows a spinner and stays disabled until it settles. */
  onConfirm: () => unknown;
  onCancel: () => void;
}

export function ConfirmDialog({ title, text, confirmLabel, danger = false, onConfirm, onCancel }: ConfirmDialogProps) {
  const cancelRef = useRef<HTMLButtonElement>(null);
  const [running, setRunning] = useState(false);
  const id = useId();

  useEffect(() => {
    cancelRef.current?.focus();
  }, []);

  useEscapeKey(onCancel, !running);

  const confirm = async () => {
    setRunning(true);
    try {
      await onConfirm();
    } finally {
      setRunning(false);
    }
  };

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/40 p-4"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && !running) onCancel();
      }}
    >
      <div
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={`${id}-title`}
        aria-describedby={`${id}-text`}
        className="w-full max-w-sm rounded-2xl bg-white p-6 shadow-xl"
      >
        <h2 id={`${id}-title`} className="text-lg font-semibold text-slate-900">
          {title}
        </h2>
        <p id={`${id}-text`} className="mt-2 text-sm text-slate-600">
          {text}
        </p>
        <div className="mt-6 flex justify-end gap-3">
          <button
            ref={cancelRef}
            type="button"
            onClick={onCancel}
            disabled={running}
            className="rounded-lg px-4 py-2 text-slate-700 hover:bg-slate-100 disabled:opacity-50"
          >
            Abbrechen
          </button>
          <button
            type="button"
            onClick={() => void confirm()}
            disabled={running}
            aria-busy={running}
            className={`inline-flex items-center gap-2 rounded-lg px-4 py-2 font-semibold text-white disabled:opacity-70 ${
              danger ? "bg-red-600 hover:bg-red-700" : "bg-indigo-600 hover:bg-indigo-700"
            }`}
          >
            {running && (
              <span
                aria-hidden="true"
                data-testid="confirm-spinner"
                className="h-4 w-4 animate-spin rounded-full border-2 border-white/40 border-t-white"
              />
            )}
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
