// The German words for a session length on the dashboard and in the picker.

export const QUICK_DURATIONS = [15, 25, 45, 60, 90, 120] as const;
export const WHEEL_DURATIONS: readonly number[] = Array.from({ length: 48 }, (_, i) => (i + 1) * 5);

/** The dashboard's big display: hours with "Std", minutes with "Min" beside hours and "min" alone. */
export function durationParts(minutes: number): { value: number; unit: string }[] {
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  const parts: { value: number; unit: string }[] = [];
  if (h > 0) parts.push({ value: h, unit: "Std" });
  if (m > 0 || h === 0) parts.push({ value: m, unit: h > 0 ? "Min" : "min" });
  return parts;
}

export function pickerSubtitle(minutes: number): string {
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  if (minutes < 60) return `${minutes} Minuten Fokus`;
  if (minutes === 60) return "1 Stunde Fokus";
  if (m === 0) return `${h} Stunden Fokus`;
  return `${h} Std ${m} Min Fokus`;
}

export function quickLabel(minutes: number): string {
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  if (minutes < 60) return `${minutes}m`;
  if (m === 0) return `${h} Std`;
  if (m === 30) return `${h}½ Std`;
  return `${h} Std ${m}`;
}

export function wheelLabel(minutes: number): string {
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  if (minutes < 60) return `${minutes} Min`;
  if (m === 0) return `${h} Std`;
  return `${h} Std ${m} Min`;
}

/** The heading by the local hour when the screen is drawn. */
export function greeting(hour: number): string {
  if (hour < 11) return "Guten Morgen";
  if (hour < 17) return "Guten Tag";
  return "Guten Abend";
}
