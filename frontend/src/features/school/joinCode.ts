// The teacher's join code: six capital letters A–Z.

export const JOIN_CODE_LENGTH = 6;

/** Upper-cased, only A–Z kept, cut to six letters. */
export const normalJoinCode = (input: string): string =>
  input
    .toUpperCase()
    .replace(/[^A-Z]/g, "")
    .slice(0, JOIN_CODE_LENGTH);

export const JOIN_OFFLINE = "Verbinde dich mit dem Internet, um einem Kurs beizutreten.";
export const LEAVE_OFFLINE = "Verbinde dich mit dem Internet, um den Kurs zu verlassen.";
