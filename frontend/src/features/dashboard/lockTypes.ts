// The three ways a self-started session may be ended early, in the order the chooser lists them.
import { KeyboardIcon, LockIcon, TimerIcon, type LucideIcon } from "lucide-react";
import type { LockType } from "../../domain/types";

export interface LockTypeChoice {
  id: LockType;
  label: string;
  description: string;
  Icon: LucideIcon;
}

export const LOCK_TYPES: readonly LockTypeChoice[] = [
  {
    id: "timer",
    label: "Standard Timer",
    description: "Warte bis der Timer abläuft. Du kannst jederzeit abbrechen.",
    Icon: TimerIcon,
  },
  {
    id: "text",
    label: "Tipp-Challenge",
    description: "Entsperre vorzeitig, indem du einen langen Text abtippst.",
    Icon: KeyboardIcon,
  },
  {
    id: "frozen",
    label: "No Exit",
    description: "Kein Entkommen. System gesperrt bis die Zeit um ist. Neustarts helfen nicht.",
    Icon: LockIcon,
  },
];

export function lockTypeChoice(id: LockType): LockTypeChoice {
  return LOCK_TYPES.find((t) => t.id === id) ?? LOCK_TYPES[0];
}
