// PLACEHOLDER: the extension-setup work replaces this with the browser rows and their release.
import { useAppStore } from "../../stores/appStore";
import { PlaceholderDialog } from "../Placeholder";

export function ExtensionSetupDialog() {
  const open = useAppStore((s) => s.extSetupOpen);
  const close = useAppStore((s) => s.closeExtSetup);
  if (!open) return null;
  return (
    <PlaceholderDialog
      name="ExtensionSetupDialog"
      title="Browser-Erweiterung einrichten"
      closeLabel="Schliessen"
      onClose={close}
    />
  );
}
