// PLACEHOLDER: the invitation work replaces this with the overlay and its countdown.
import { Placeholder } from "../Placeholder";

export function InvitationOverlay() {
  return (
    <div className="fixed inset-x-0 top-4 z-30 flex justify-center">
      <Placeholder name="InvitationOverlay" title="Einladung zur Fokus-Session" />
    </div>
  );
}
