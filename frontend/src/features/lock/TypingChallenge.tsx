// PLACEHOLDER: the lock-screen work replaces this with the typing challenge.
import { Placeholder } from "../Placeholder";

export function TypingChallenge({ onCancel }: { onSuccess: () => void; onCancel: () => void }) {
  return (
    <div role="dialog" aria-modal="true" className="fixed inset-0 z-40 flex items-center justify-center bg-black/50">
      <Placeholder name="TypingChallenge" title="Tipp-Challenge">
        <button type="button" onClick={onCancel} className="mt-4 text-sm underline">
          Abbrechen
        </button>
      </Placeholder>
    </div>
  );
}
