// A dialog's "Abbrechen": focused when the dialog opens, so a stray Enter never confirms.
import { useEffect, useRef } from "react";

export function CancelButton({ onClick, disabled }: { onClick: () => void; disabled: boolean }) {
  const ref = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    ref.current?.focus();
  }, []);

  return (
    <button
      ref={ref}
      type="button"
      onClick={onClick}
      disabled={disabled}
      className="rounded-lg px-4 py-2 text-slate-700 hover:bg-slate-100 disabled:opacity-50"
    >
      Abbrechen
    </button>
  );
}
