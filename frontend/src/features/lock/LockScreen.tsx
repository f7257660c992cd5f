// PLACEHOLDER: the lock-screen work replaces this with the countdown, the rules and the notices.
import type { LockType, Mode } from "../../domain/types";

export interface LockScreenProps {
  timeLeft: number;
  totalSeconds: number;
  lockType: LockType;
  profileName: string | null;
  appMode: Mode;
  apps: string[];
  webMode: Mode;
  websites: string[];
  classSession: { sessionId: string; className: string; teacherName: string | null } | null;
  onEndSession: () => void;
}

export function LockScreen({ timeLeft, profileName, lockType, onEndSession }: LockScreenProps) {
  const minutes = Math.floor(timeLeft / 60);
  const seconds = String(timeLeft % 60).padStart(2, "0");
  return (
    <main
      data-placeholder="LockScreen"
      className="flex h-full flex-col items-center justify-center gap-4 bg-slate-950 text-white"
    >
      <h1 className="text-2xl font-bold">Fokus-Session läuft</h1>
      {profileName && <p className="text-white/70">{profileName}</p>}
      <p className="font-mono text-6xl tabular-nums">
        {minutes}:{seconds}
      </p>
      {lockType !== "frozen" && (
        <button type="button" onClick={onEndSession} className="rounded-full bg-white/10 px-6 py-2">
          Session beenden
        </button>
      )}
    </main>
  );
}
