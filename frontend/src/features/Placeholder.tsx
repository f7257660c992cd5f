// Marks a screen that later feature work replaces; it keeps the screen's place and its name.
import type { ReactNode } from "react";

export function Placeholder({ name, title, children }: { name: string; title: string; children?: ReactNode }) {
  return (
    <section
      data-placeholder={name}
      aria-label={title}
      className="rounded-2xl border border-dashed border-slate-300 bg-white p-6"
    >
      <h2 className="text-lg font-semibold text-slate-800">{title}</h2>
      {children}
    </section>
  );
}

/** A placeholder shown as a modal dialog with one way out. */
export function PlaceholderDialog({
  name,
  title,
  closeLabel,
  onClose,
}: {
  name: string;
  title: string;
  closeLabel: string;
  onClose: () => void;
}) {
  return (
    <div role="dialog" aria-modal="true" className="fixed inset-0 z-40 flex items-center justify-center bg-black/40">
      <Placeholder name={name} title={title}>
        <button type="button" onClick={onClose} className="mt-4 text-sm underline">
          {closeLabel}
        </button>
      </Placeholder>
    </div>
  );
}
