// "Session sperren": the student picks how hard ending early should be; the choice starts the session.
import { useAppStore } from "../../stores/appStore";
import { Modal } from "../../ui/Modal";
import { LOCK_TYPES } from "./lockTypes";

export function LockTypeChooser({ onClose }: { onClose: () => void }) {
  const timerDuration = useAppStore((s) => s.timerDuration);
  return (
    <Modal
      labelledBy="lock-type-title"
      className="w-full max-w-md rounded-2xl bg-white p-6 shadow-xl"
      onDismiss={onClose}
    >
      <h2 id="lock-type-title" className="text-lg font-semibold text-slate-900">
        Session sperren
      </h2>
      <p className="mt-1 text-sm text-slate-600">
        Wie schwer soll es sein, diese {timerDuration}m Session zu entsperren?
      </p>
      <ul className="mt-5 space-y-2">
        {LOCK_TYPES.map(({ id, label, description, Icon }) => (
          <li key={id}>
            <button
              type="button"
              onClick={() => {
                void useAppStore.getState().startSession(id);
                onClose();
              }}
              className="flex w-full items-start gap-3 rounded-xl border-2 border-slate-200 p-4 text-left hover:border-indigo-300 hover:bg-indigo-50/40"
            >
              <span className="mt-0.5 flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-slate-100 text-slate-700">
                <Icon aria-hidden="true" size={18} />
              </span>
              <span>
                <span className="block font-semibold text-slate-900">{label}</span>
                <span className="block text-sm text-slate-500">{description}</span>
              </span>
            </button>
          </li>
        ))}
      </ul>
      <div className="mt-5 flex justify-end">
        <button type="button" onClick={onClose} className="rounded-lg px-4 py-2 text-slate-700 hover:bg-slate-100">
          Abbrechen
        </button>
      </div>
    </Modal>
  );
}
