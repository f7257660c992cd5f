// Asks before a tab change throws away unsaved profile edits.
import { ConfirmDialog } from "../../ui/ConfirmDialog";
import { useAppStore } from "../../stores/appStore";

export function DiscardChangesDialog() {
  const confirmLeave = useAppStore((s) => s.confirmLeave);
  const cancelLeave = useAppStore((s) => s.cancelLeave);
  return (
    <ConfirmDialog
      title="Änderungen verwerfen?"
      text="Deine Änderungen an diesem Profil sind noch nicht gespeichert."
      confirmLabel="Verwerfen"
      danger
      onConfirm={confirmLeave}
      onCancel={cancelLeave}
    />
  );
}
