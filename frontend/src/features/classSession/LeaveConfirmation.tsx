// PLACEHOLDER: the class-session banner work replaces this with the leave confirmation.
import { Placeholder } from "../Placeholder";

export interface LeaveConfirmationProps {
  pending: boolean;
  error: string | null;
  onCancel: () => void;
  onConfirm: () => void;
}

export function LeaveConfirmation({ error, pending, onCancel, onConfirm }: LeaveConfirmationProps) {
  return (
    <div role="dialog" aria-modal="true" className="fixed inset-0 z-40 flex items-center justify-center bg-black/50">
      <Placeholder name="LeaveConfirmation" title="Session verlassen?">
        {error && <p className="text-sm text-red-600">{error}</p>}
        <div className="mt-4 flex gap-3">
          <button type="button" onClick={onCancel}>
            Abbrechen
          </button>
          <button type="button" disabled={pending} onClick={onConfirm}>
            Verlassen
          </button>
        </div>
      </Placeholder>
    </div>
  );
}
