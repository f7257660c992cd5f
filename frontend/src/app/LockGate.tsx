// Feeds the lock screen from the application store.
import { useShallow } from "zustand/react/shallow";
import { LockScreen } from "../features/lock/LockScreen";
import { useAppStore } from "../stores/appStore";

export function LockGate({ onEndSession }: { onEndSession: () => void }) {
  const s = useAppStore(
    useShallow((st) => ({
      timerDuration: st.timerDuration,
      lockType: st.lockType,
      classState: st.classState,
      classSession: st.classSession,
      classSessionProfile: st.classSessionProfile,
      profiles: st.profiles,
      activeProfileId: st.activeProfileId,
    })),
  );
  const classActive = s.classState === "active";
  const profile = classActive ? s.classSessionProfile : (s.profiles.find((p) => p.id === s.activeProfileId) ?? null);
  const webMode = profile?.webMode ?? "blocklist";
  const session = classActive ? s.classSession : null;
  return (
    <LockScreen
      totalSeconds={session ? session.durationMinutes * 60 : s.timerDuration * 60}
      lockType={s.lockType}
      profileName={profile?.name ?? null}
      appMode={profile?.appMode ?? "allowlist"}
      apps={profile?.appExceptions ?? []}
      webMode={webMode}
      websites={profile ? (webMode === "blocklist" ? profile.webBlocked : profile.webAllowed) : []}
      classSession={
        session
          ? { sessionId: session.sessionId, className: session.className, teacherName: session.teacherName }
          : null
      }
      onEndSession={onEndSession}
    />
  );
}
