// PLACEHOLDER: the lock-screen work replaces this with the typing challenge.
import { PlaceholderDialog } from "../Placeholder";

export function TypingChallenge({ onCancel }: { onSuccess: () => void; onCancel: () => void }) {
  return <PlaceholderDialog name="TypingChallenge" title="Tipp-Challenge" closeLabel="Abbrechen" onClose={onCancel} />;
}
