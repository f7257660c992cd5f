// The header's protection chip: the overall state at a glance, and a popover with the details.
import { useCallback, useId, useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../../stores/appStore";
import { useDismissOutside } from "../../ui/useDismissOutside";
import { chipLook } from "./chipLook";
import { ProtectionPopover } from "./ProtectionPopover";

export function ProtectionChip() {
  const s = useAppStore(
    useShallow((st) => ({
      health: st.protectionHealth,
      healProtection: st.healProtection,
      openExtSetup: st.openExtSetup,
    })),
  );
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const popoverId = useId();
  const look = chipLook(s.health.overall);
  const Icon = look.icon;

  // Escape also hands the focus back to the chip.
  const close = useCallback((how: "outside" | "escape") => {
    setOpen(false);
    if (how === "escape") buttonRef.current?.focus();
  }, []);
  useDismissOutside(open, rootRef, close);

  return (
    <div ref={rootRef} className="relative">
      <button
        ref={buttonRef}
        type="button"
        aria-label={`Schutzstatus: ${look.label}`}
        title={look.label}
        aria-expanded={open}
        aria-controls={open ? popoverId : undefined}
        aria-haspopup="dialog"
        onClick={() => setOpen((o) => !o)}
        className={`flex h-9 items-center gap-2 rounded-full border px-3 text-sm font-semibold ${look.pill}`}
      >
        <Icon className={`h-4 w-4 shrink-0 ${look.spin ? "animate-spin" : ""}`} aria-hidden />
        <span className="hidden whitespace-nowrap min-[900px]:inline">{look.label}</span>
        <span
          data-testid="protection-chip-dot"
          aria-hidden
          className={`h-2 w-2 shrink-0 rounded-full ${look.dot} ${look.pulse ? "animate-pulse" : ""}`}
        />
      </button>
      {open && (
        <ProtectionPopover
          id={popoverId}
          health={s.health}
          onSetup={() => {
            setOpen(false);
            s.openExtSetup(false);
          }}
          onRepair={() => void s.healProtection()}
        />
      )}
    </div>
  );
}
