// The question before a running lesson is left early.
import { useEffect, useId, useRef } from "react";
import { ButtonSpinner } from "../../ui/ButtonSpinner";
import { Modal } from "../../ui/Modal";

export interface LeaveConfirmationProps {
  pending: boolean;
  error: string | null;
  onCancel: () => void;
  onConfirm: () => void;
}

export function LeaveConfirmation({ error, pending, onCancel, onConfirm }: LeaveConfirmationProps) {
  const id = useId();
  const stay = useRef<HTMLButtonElement>(null);
  useEffect(() => stay.current?.focus(), []);
  return (
    <Modal
      role="alertdialog"
      labelledBy={`${id}-title`}
      describedBy={`${id}-text`}
      className="w-full max-w-sm rounded-2xl bg-white p-6 shadow-xl"
      backdrop="z-40 bg-black/60 p-4"
    >
      <h2 id={`${id}-title`} className="text-lg font-semibold text-slate-900">
        Session wirklich verlassen?
      </h2>
      <p id={`${id}-text`} className="mt-2 text-sm text-slate-600">
        Du verlässt die Lektion vor Ablauf der Zeit. Deine Lehrperson wird darüber informiert.
      </p>
      <div className="mt-6 flex flex-col gap-2">
        <button
          type="button"
          onClick={onConfirm}
          disabled={pending}
          aria-busy={pending}
          className="inline-flex items-center justify-center gap-2 rounded-lg bg-red-600 px-4 py-2.5 font-semibold text-white hover:bg-red-700 disabled:opacity-70"
        >
          {pending && <ButtonSpinner testId="leave-spinner" />}
          {pending ? "Wird verlassen…" : "Trotzdem verlassen"}
        </button>
        <button
          ref={stay}
          type="button"
          onClick={onCancel}
          disabled={pending}
          className="rounded-lg px-4 py-2.5 font-medium text-slate-700 hover:bg-slate-100 disabled:opacity-50"
        >
          Weiter fokussieren
        </button>
      </div>
      {error && (
        <p role="alert" className="mt-4 text-sm text-red-600">
          {error}
        </p>
      )}
    </Modal>
  );
}
