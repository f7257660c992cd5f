// The two rule cards of a section: everything blocked except the list, or everything open except the list.
import type { Mode } from "../../../domain/types";

export interface RuleOption {
  mode: Mode;
  title: string;
  text: string;
}

export function RuleChoice({
  legend,
  value,
  options,
  onChoose,
}: {
  legend: string;
  value: Mode;
  options: readonly RuleOption[];
  onChoose: (mode: Mode) => void;
}) {
  return (
    <fieldset>
      <legend className="mb-2 text-sm font-medium text-slate-700">{legend}</legend>
      <div role="radiogroup" aria-label={legend} className="grid grid-cols-2 gap-3">
        {options.map((option) => {
          const chosen = option.mode === value;
          return (
            <button
              key={option.mode}
              type="button"
              role="radio"
              aria-checked={chosen}
              onClick={() => {
                if (!chosen) onChoose(option.mode);
              }}
              className={`rounded-xl border-2 p-3 text-left transition-colors ${
                chosen ? "border-indigo-600 bg-indigo-50" : "border-slate-200 bg-white hover:border-slate-300"
              }`}
            >
              <span className="block text-sm font-semibold text-slate-900">{option.title}</span>
              <span className="mt-0.5 block text-xs text-slate-600">{option.text}</span>
            </button>
          );
        })}
      </div>
    </fieldset>
  );
}
