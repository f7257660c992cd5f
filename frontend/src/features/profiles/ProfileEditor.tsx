// PLACEHOLDER: the profile-editor work replaces the editor itself; it keeps the discard question.
import { useAppStore } from "../../stores/appStore";
import { Placeholder } from "../Placeholder";
import { DiscardChangesDialog } from "./DiscardChangesDialog";

export function ProfileEditor() {
  const pendingTab = useAppStore((s) => s.pendingTab);
  return (
    <>
      <Placeholder name="ProfileEditor" title="Profil bearbeiten" />
      {pendingTab !== null && <DiscardChangesDialog />}
    </>
  );
}
