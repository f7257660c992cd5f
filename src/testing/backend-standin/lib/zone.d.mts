// Types for the front end's fake native layer, which expands weekly rules with the same zone arithmetic.

export interface LocalParts {
  /** YYYY-MM-DD */
  date: string;
  /** HH:MM:SS */
  time: string;
  /** 1 (Monday) to 7 */
  weekday: number;
}

export function localParts(zone: string, at: number): LocalParts;
export function instantOf(zone: string, date: string, time: string): number;
export function normalTime(text: unknown): string | null;
