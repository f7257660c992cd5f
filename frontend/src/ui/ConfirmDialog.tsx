// The one confirmation form: title, text, "Abbrechen" (focused) and a confirm button that may run a while.
import { useId, useState, type ReactNode } from "react";
import { Modal } from "./Modal";
import { ButtonSpinner } from "./ButtonSpinner";
import { CancelButton } from "./CancelButton";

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
  const [running, setRunning] = useState(false);
  const id = useId();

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
        <CancelButton onClick={onCancel} disabled={running} />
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
