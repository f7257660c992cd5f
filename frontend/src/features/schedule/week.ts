// Weeks run Monday to Sunday in local time; days are counted on the calendar, so a change of daylight-saving time
// inside a week moves nothing.

export const WEEKDAY_LABELS = ["Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"] as const;

export function startOfDay(value: Date): Date {
  return new Date(value.getFullYear(), value.getMonth(), value.getDate());
}

export function addDays(value: Date, days: number): Date {
  return new Date(value.getFullYear(), value.getMonth(), value.getDate() + days);
}

/** The Monday 00:00 (local) of the week that holds the day. */
export function startOfWeek(value: Date): Date {
  const fromMonday = (value.getDay() + 6) % 7;
  return addDays(value, -fromMonday);
}

export const isSameDay = (a: Date, b: Date): boolean =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

/** The week's range for the projection: its Monday 00:00 to the next Monday 00:00, as ISO 8601. */
export function weekRange(monday: Date): { from: string; until: string } {
  return { from: monday.toISOString(), until: addDays(monday, 7).toISOString() };
}

export const weekDays = (monday: Date): Date[] => WEEKDAY_LABELS.map((_, i) => addDays(monday, i));
