// "Allgemein": name, description and colour.
import { Check } from "lucide-react";
import { PROFILE_COLORS } from "../colors";
import type { WorkingCopy } from "../editorModel";

export function GeneralSection({
  working,
  onChange,
}: {
  working: WorkingCopy;
  onChange: (change: Partial<WorkingCopy>) => void;
}) {
  return (
    <div className="space-y-5">
      <SectionHeading title="Allgemein" hint="So erkennst du das Profil beim Start einer Session." />
      <TextField
        label="Profilname"
        value={working.name}
        placeholder="z.B. Deep Work"
        onChange={(name) => onChange({ name })}
      />
      <TextField
        label="Beschreibung"
        value={working.description}
        placeholder="z.B. Für Prüfungen und konzentriertes Arbeiten"
        onChange={(description) => onChange({ description })}
      />
      <div>
        <span id="profile-color-label" className="text-sm font-medium text-slate-700">
          Farbe
        </span>
        <div role="radiogroup" aria-labelledby="profile-color-label" className="mt-2 flex gap-3">
          {PROFILE_COLORS.map((color) => {
            const chosen = working.color === color.key;
            return (
              <button
                key={color.key}
                type="button"
                role="radio"
                aria-checked={chosen}
                aria-label={color.name}
                title={color.name}
                onClick={() => onChange({ color: color.key })}
                style={{ backgroundColor: color.tint, boxShadow: chosen ? `0 0 0 3px ${color.soft}` : undefined }}
                className="flex h-8 w-8 items-center justify-center rounded-full text-white"
              >
                {chosen && <Check aria-hidden="true" size={16} strokeWidth={3} />}
              </button>
            );
          })}
        </div>
      </div>
    </div>
  );
}

export function SectionHeading({ title, hint }: { title: string; hint: string }) {
  return (
    <div>
      <h2 className="text-xl font-semibold text-slate-900">{title}</h2>
      <p className="mt-0.5 text-sm text-slate-500">{hint}</p>
    </div>
  );
}

function TextField(props: { label: string; value: string; placeholder: string; onChange: (value: string) => void }) {
  return (
    <label className="block">
      <span className="text-sm font-medium text-slate-700">{props.label}</span>
      <input
        type="text"
        value={props.value}
        placeholder={props.placeholder}
        onChange={(event) => props.onChange(event.target.value)}
        className="mt-1 w-full rounded-lg border border-slate-300 px-3 py-2 focus:border-indigo-500 focus:outline-none"
      />
    </label>
  );
}
