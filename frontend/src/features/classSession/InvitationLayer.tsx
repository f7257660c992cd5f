// Which invitation overlay shows: the pending invitation, else the accepted one the root screen still holds.
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../../stores/appStore";
import type { AcceptHold } from "./acceptHold";
import { InvitationOverlay } from "./InvitationOverlay";

export function InvitationLayer({ hold, onAccept }: { hold: AcceptHold | null; onAccept: () => void }) {
  const s = useAppStore(
    useShallow((st) => ({
      pendingInvite: st.pendingInvite,
      pendingInviteProfile: st.pendingInviteProfile,
      classState: st.classState,
      classSession: st.classSession,
    })),
  );
  const invitation = s.pendingInvite ?? hold?.invitation ?? null;
  if (!invitation) return null;
  const joining = s.pendingInvite === null;
  const running = !joining && s.classState === "active" ? (s.classSession?.className ?? null) : null;
  return (
    <InvitationOverlay
      key={`${invitation.sessionId}:${invitation.inviteRevision}`}
      className={invitation.className}
      teacherName={invitation.teacherName}
      start={invitation.startedAt || null}
      end={invitation.endsAt || null}
      profile={joining ? (hold?.profile ?? null) : s.pendingInviteProfile}
      runningClassName={running}
      joining={joining}
      leaving={joining && (hold?.leaving ?? false)}
      onAccept={onAccept}
      onDecline={async () => {
        await useAppStore.getState().declineInvite();
        return useAppStore.getState().pendingInvite !== null;
      }}
    />
  );
}
