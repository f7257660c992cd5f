// The lock screen's remaining time: H:MM:SS with at least an hour left, else MM:SS.
export function formatTimeLeft(seconds: number): string {
  const total = Math.max(0, Math.floor(seconds));
  const h = Math.floor(total / 3600);
  const mm = String(Math.floor((total % 3600) / 60)).padStart(2, "0");
  const ss = String(total % 60).padStart(2, "0");
  return h > 0 ? `${h}:${mm}:${ss}` : `${mm}:${ss}`;
}

/** The ring's filled share. */
export function ringShare(timeLeft: number, totalSeconds: number): number {
  return totalSeconds > 0 ? Math.min(1, Math.max(0, timeLeft / totalSeconds)) : 0;
}
