// One collapsible group of a picker: a checkbox for the whole group, a fold button with the selection, the items.
import { ChevronDown } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";

export interface PickerItem {
  key: string;
  label: string;
  tooltip?: string;
  selected: boolean;
  icon?: ReactNode;
}

export interface PickerSectionProps {
  name: string;
  description?: string;
  icon: ReactNode;
  items: readonly PickerItem[];
  /** While a search is active the section is open and the group checkbox hidden. */
  searching: boolean;
  onToggleItem: (key: string) => void;
  onToggleAll: () => void;
}

function GroupCheckbox({
  name,
  all,
  some,
  onChange,
}: {
  name: string;
  all: boolean;
  some: boolean;
  onChange: () => void;
}) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = some && !all;
  }, [all, some]);
  return (
    <input
      ref={ref}
      type="checkbox"
      aria-label={`${name}: alle`}
      checked={all}
      onChange={onChange}
      className="h-4 w-4 shrink-0 accent-indigo-600"
    />
  );
}

export function PickerSection({
  name,
  description,
  icon,
  items,
  searching,
  onToggleItem,
  onToggleAll,
}: PickerSectionProps) {
  const [open, setOpen] = useState(false);
  const shown = open || searching;
  const selected = items.filter((item) => item.selected);
  const all = selected.length === items.length;
  const some = selected.length > 0;

  return (
    <section aria-label={name} className="rounded-xl border border-slate-200 bg-white">
      <div className="flex items-center gap-3 px-3 py-2.5">
        {!searching && <GroupCheckbox name={name} all={all} some={some} onChange={onToggleAll} />}
        <button
          type="button"
          aria-expanded={shown}
          aria-label={`${name} ${shown ? "einklappen" : "aufklappen"}`}
          onClick={() => setOpen(!open)}
          disabled={searching}
          className="flex min-w-0 flex-1 items-center gap-2 text-left"
        >
          <span className="shrink-0 text-slate-500">{icon}</span>
          <span className="min-w-0 flex-1">
            <span className="block break-words text-sm font-medium text-slate-800">{name}</span>
            {description && <span className="block break-words text-xs text-slate-500">{description}</span>}
            {!shown && some && !all && (
              <span className="block break-words text-xs text-indigo-700">
                {selected.map((item) => item.label).join(", ")}
              </span>
            )}
          </span>
          <span className="shrink-0 text-xs tabular-nums text-slate-500">
            {selected.length} von {items.length}
          </span>
          <ChevronDown
            aria-hidden="true"
            size={16}
            className={`shrink-0 text-slate-400 transition-transform ${shown ? "rotate-180" : ""}`}
          />
        </button>
      </div>
      {shown && (
        <ul className="grid grid-cols-2 gap-x-4 gap-y-1 border-t border-slate-100 px-3 py-2.5">
          {items.map((item) => (
            <li key={item.key} className="min-w-0">
              <label title={item.tooltip} className="flex min-w-0 cursor-pointer items-center gap-2 py-1 text-sm">
                <input
                  type="checkbox"
                  checked={item.selected}
                  onChange={() => onToggleItem(item.key)}
                  className="h-4 w-4 shrink-0 accent-indigo-600"
                />
                {item.icon && <span className="shrink-0 text-slate-500">{item.icon}</span>}
                <span className="break-words text-slate-800">{item.label}</span>
              </label>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
