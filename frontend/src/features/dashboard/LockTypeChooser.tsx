// PLACEHOLDER: the dashboard work replaces this with the lock-type chooser.
import { PlaceholderDialog } from "../Placeholder";

export function LockTypeChooser({ onClose }: { onClose: () => void }) {
  return <PlaceholderDialog name="LockTypeChooser" title="Sperrart wählen" closeLabel="Abbrechen" onClose={onClose} />;
}
