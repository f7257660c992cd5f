// How long ago the protection was last checked, as the popover says it.

const round = (value: number) => Math.floor(value + 0.5); // halves up

export function freshnessText(lastChecked: number | null, now: number = Date.now()): string {
  if (lastChecked === null) return "wird geprüft…";
  const seconds = Math.max(0, round((now - lastChecked) / 1000));
  if (seconds < 5) return "gerade eben geprüft";
  if (seconds < 60) return `vor ${seconds}s geprüft`;
  return `vor ${round(seconds / 60)} min geprüft`;
}
