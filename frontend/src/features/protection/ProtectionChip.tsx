// PLACEHOLDER: the protection work replaces this with the chip, its states and its popover.
import { ShieldCheck } from "lucide-react";

export function ProtectionChip() {
  return (
    <span
      data-placeholder="ProtectionChip"
      className="inline-flex items-center gap-1 rounded-full bg-slate-100 px-3 py-1 text-sm text-slate-600"
    >
      <ShieldCheck className="h-4 w-4" aria-hidden />
      Schutz
    </span>
  );
}
