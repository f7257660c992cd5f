// The six profile colours and the mapping of any stored colour value onto them.

export type ProfileColorKey = "blue" | "teal" | "green" | "purple" | "orange" | "pink";

export interface ProfileColor {
  key: ProfileColorKey;
  tint: string;
  soft: string;
  name: string;
}

/** In the order the editor offers them. */
export const PROFILE_COLORS: readonly ProfileColor[] = [
  { key: "blue", tint: "#0b57d0", soft: "rgba(11,87,208,0.12)", name: "Blau" },
  { key: "teal", tint: "#30b0c7", soft: "rgba(48,176,199,0.12)", name: "Türkis" },
  { key: "green", tint: "#34c759", soft: "rgba(52,199,89,0.12)", name: "Grün" },
  { key: "purple", tint: "#7c5cff", soft: "rgba(124,92,255,0.12)", name: "Violett" },
  { key: "orange", tint: "#ff9500", soft: "rgba(255,149,0,0.12)", name: "Orange" },
  { key: "pink", tint: "#ff375f", soft: "rgba(255,55,95,0.12)", name: "Pink" },
];

// Colour names other clients of the account store, mapped onto the six.
const ALIASES: Readonly<Record<string, ProfileColorKey>> = {
  indigo: "blue",
  cyan: "teal",
  emerald: "green",
  violet: "purple",
  amber: "orange",
  yellow: "orange",
  rose: "pink",
  red: "pink",
  slate: "teal",
  gray: "teal",
  grey: "teal",
};

const KEYS: ReadonlySet<string> = new Set(PROFILE_COLORS.map((color) => color.key));

export function profileColorKey(value: unknown): ProfileColorKey {
  if (typeof value !== "string") return "blue";
  if (Object.hasOwn(ALIASES, value)) return ALIASES[value];
  return KEYS.has(value) ? (value as ProfileColorKey) : "blue";
}

export function profileColor(value: unknown): ProfileColor {
  const key = profileColorKey(value);
  return PROFILE_COLORS.find((color) => color.key === key)!;
}
