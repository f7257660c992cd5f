// PLACEHOLDER: the dashboard work replaces this with the lock-type chooser.
import { Placeholder } from "../Placeholder";

export function LockTypeChooser({ onClose }: { onClose: () => void }) {
  return (
    <div role="dialog" aria-modal="true" className="fixed inset-0 z-40 flex items-center justify-center bg-black/40">
      <Placeholder name="LockTypeChooser" title="Sperrart wählen">
        <button type="button" onClick={onClose} className="mt-4 text-sm underline">
          Abbrechen
        </button>
      </Placeholder>
    </div>
  );
}
