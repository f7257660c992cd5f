// PLACEHOLDER: the extension-setup work replaces this with the browser rows and their release.
import { useAppStore } from "../../stores/appStore";
import { Placeholder } from "../Placeholder";

export function ExtensionSetupDialog() {
  const open = useAppStore((s) => s.extSetupOpen);
  const close = useAppStore((s) => s.closeExtSetup);
  if (!open) return null;
  return (
    <div role="dialog" aria-modal="true" className="fixed inset-0 z-40 flex items-center justify-center bg-black/40">
      <Placeholder name="ExtensionSetupDialog" title="Browser-Erweiterung einrichten">
        <button type="button" onClick={close} className="mt-4 text-sm underline">
          Schliessen
        </button>
      </Placeholder>
    </div>
  );
}
