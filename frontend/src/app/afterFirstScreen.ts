// Work that must not delay the first screen: it runs once the next frame is drawn, or after a second when no frame
// comes (a window started hidden in the tray draws none).
export const HIDDEN_START_WAIT_MS = 1_000;

export function afterFirstScreen(later: () => void): void {
  let ran = false;
  const run = () => {
    if (ran) return;
    ran = true;
    later();
  };
  requestAnimationFrame(() => setTimeout(run, 0));
  setTimeout(run, HIDDEN_START_WAIT_MS);
}
