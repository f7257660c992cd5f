// What the protection chip reads, and whether its dot pulses, in each overall state.
export const CHIP_LOOKS = [
  ["healthy", "Geschützt", false],
  ["degraded", "Nicht geschützt", true],
  ["attention", "Einrichtung nötig", true],
  ["healing", "Wird repariert…", true],
  ["unknown", "Prüfe…", true],
] as const;
