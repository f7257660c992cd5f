// The one confirmation form: title, text, "Abbrechen" (focused) and a confirm button that may run a while.
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { Modal } from "./Modal";
import { ButtonSpinner } from "./ButtonSpinner";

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

  const confirm = async () => {
    setRunning(true);
    try {
      await onConfirm();
    } finally {
      setRunning(false);
    }
  };

  return (
    <Modal
      role="alertdialog"
      labelledBy={`${id}-title`}
      describedBy={`${id}-text`}
      className="w-full max-w-sm rounded-2xl bg-white p-6 shadow-xl"
      onDismiss={onCancel}
      dismissable={!running}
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
          {running && <ButtonSpinner testId="confirm-spinner" />}
          {confirmLabel}
        </button>
      </div>
    </Modal>
  );
}
