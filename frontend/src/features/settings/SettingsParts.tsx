// The building blocks of the settings screen: titled sections of rows, and the switch.
import type { ComponentType, ReactNode } from "react";

type Icon = ComponentType<{ className?: string; "aria-hidden"?: boolean }>;

export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section aria-label={title} className="mt-8">
      <h2 className="mb-2 px-1 text-xs font-semibold uppercase tracking-wider text-slate-500">{title}</h2>
      <div className="divide-y divide-slate-100 overflow-hidden rounded-2xl border border-slate-200 bg-white">
        {children}
      </div>
    </section>
  );
}

export function SettingRow({
  icon: RowIcon,
  title,
  description,
  extra,
  control,
}: {
  icon: Icon;
  title: string;
  description?: ReactNode;
  extra?: ReactNode;
  control?: ReactNode;
}) {
  return (
    <div className="flex items-start gap-4 px-5 py-4">
      <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-slate-100 text-slate-600">
        <RowIcon className="h-5 w-5" aria-hidden />
      </span>
      <div className="min-w-0 flex-1">
        <p className="font-medium text-slate-900">{title}</p>
        {description && <div className="mt-0.5 text-sm text-slate-600">{description}</div>}
        {extra}
      </div>
      {control && <div className="shrink-0 self-center">{control}</div>}
    </div>
  );
}

/** A switch for assistive technology too: its role, state and label; clicks do nothing while disabled. */
export function Switch({
  label,
  checked,
  disabled = false,
  onChange,
}: {
  label: string;
  checked: boolean;
  disabled?: boolean;
  onChange: () => void;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={() => {
        if (!disabled) onChange();
      }}
      className={`relative inline-flex h-6 w-11 items-center rounded-full transition-colors disabled:cursor-not-allowed disabled:opacity-60 ${
        checked ? "bg-indigo-600" : "bg-slate-300"
      }`}
    >
      <span
        aria-hidden
        className={`inline-block h-5 w-5 rounded-full bg-white shadow transition-transform ${
          checked ? "translate-x-5" : "translate-x-0.5"
        }`}
      />
    </button>
  );
}
