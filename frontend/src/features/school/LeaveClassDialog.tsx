// "{class} verlassen?": the teacher learns of it; a failed leave keeps the dialog with its text.
import { useEffect, useRef, useState } from "react";
import { OnlineOnlyButton } from "../../ui/OnlineOnlyButton";
import { canActOnline } from "../../ui/online";
import { Modal } from "../../ui/Modal";
import { LEAVE_OFFLINE } from "./joinCode";
import { ButtonSpinner } from "../../ui/ButtonSpinner";
import { CancelButton } from "../../ui/CancelButton";

export const LEAVE_FAILED = "Kurs nicht verlassen. Erneut versuchen.";

export interface LeaveClassDialogProps {
  className: string;
  onLeave: () => Promise<boolean>;
  onClose: () => void;
}

export function LeaveClassDialog({ className, onLeave, onClose }: LeaveClassDialogProps) {
  const [running, setRunning] = useState(false);
  const [failed, setFailed] = useState(false);
  const open = useRef(true);

  useEffect(() => {
    return () => {
      open.current = false;
    };
  }, []);

  const leave = async () => {
    if (running || !canActOnline()) return;
    setFailed(false);
    setRunning(true);
    const left = await onLeave();
    if (!open.current) return;
    setRunning(false);
    if (left) onClose();
    else setFailed(true);
  };

  return (
    <Modal
      role="alertdialog"
      labelledBy="leave-class-title"
      describedBy="leave-class-text"
      className="w-full max-w-sm rounded-2xl bg-white p-6 shadow-xl"
      onDismiss={onClose}
      dismissable={!running}
    >
      <h2 id="leave-class-title" className="break-words text-lg font-semibold text-slate-900">
        {className} verlassen?
      </h2>
      <p id="leave-class-text" className="mt-2 text-sm text-slate-600">
        Bist du sicher, dass du den Kurs verlassen möchtest? <strong>Die Lehrperson wird benachrichtigt</strong>.
      </p>
      {failed && (
        <p role="alert" className="mt-3 text-sm text-red-700">
          {LEAVE_FAILED}
        </p>
      )}
      <div className="mt-6 flex justify-end gap-3">
        <CancelButton onClick={onClose} disabled={running} />
        <OnlineOnlyButton
          offlineMessage={LEAVE_OFFLINE}
          onClick={() => void leave()}
          disabled={running}
          aria-busy={running}
          className="inline-flex items-center gap-2 rounded-lg bg-red-600 px-4 py-2 font-semibold text-white hover:bg-red-700 disabled:opacity-70"
        >
          {running && <ButtonSpinner />}
          Ja, verlassen
        </OnlineOnlyButton>
      </div>
    </Modal>
  );
}
