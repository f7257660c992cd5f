// "Websites": the website rule, the presets of that rule and domains typed by hand.
import { Globe } from "lucide-react";
import { useState } from "react";
import type { Mode } from "../../../domain/types";
import { parseDomain } from "../domains";
import { customDomains, filterPresets, hasBrowser, toggleDomain, togglePreset, type WorkingCopy } from "../editorModel";
import { currentWebList } from "../profileRecords";
import { presetsFor } from "../websitePresets";
import { verbFor } from "./AppsSection";
import { CustomEntry } from "./CustomEntry";
import { SectionHeading } from "./GeneralSection";
import { ListTitle, Notice } from "./ListTitle";
import { PickerSection } from "./PickerSection";
import { RuleChoice } from "./RuleChoice";
import { SearchField } from "./SearchField";

const RULES = [
  {
    mode: "allowlist" as const,
    title: "Alles gesperrt, ausser …",
    text: "Nur ausgewählte Websites lassen sich öffnen.",
  },
  { mode: "blocklist" as const, title: "Alles offen, ausser …", text: "Ausgewählte Websites sind gesperrt." },
];
const LIST_TITLE: Record<Mode, string> = { allowlist: "Erlaubte Websites", blocklist: "Gesperrte Websites" };

export function WebsitesSection({
  working,
  onChange,
  onChooseBrowser,
}: {
  working: WorkingCopy;
  onChange: (change: Partial<WorkingCopy>) => void;
  onChooseBrowser: () => void;
}) {
  const [search, setSearch] = useState("");
  const query = parseDomain(search) ?? search.trim().toLowerCase();
  const list = currentWebList(working);
  const presets = presetsFor(working.webMode);
  const shown = filterPresets(presets, query);
  const setList = (next: string[]) =>
    onChange(working.webMode === "allowlist" ? { webAllowed: next } : { webBlocked: next });

  return (
    <div className="space-y-5">
      <SectionHeading title="Websites" hint="Gilt in den Browsern auf diesem Gerät." />
      {working.appMode === "allowlist" && !hasBrowser(working.appExceptions) && (
        <Notice>
          <span>Auf Windows ist kein Browser erlaubt. Dort sind deshalb keine Websites erreichbar.</span>{" "}
          <button type="button" onClick={onChooseBrowser} className="font-semibold underline">
            Browser wählen
          </button>
        </Notice>
      )}
      <RuleChoice
        legend="Website-Regel"
        value={working.webMode}
        options={RULES}
        onChoose={(webMode) => onChange({ webMode })}
      />
      <ListTitle title={LIST_TITLE[working.webMode]} count={list.length} />
      <SearchField label="Websites im Katalog suchen" value={search} onChange={setSearch} />
      {query !== "" && shown.length === 0 && (
        <p className="text-sm text-slate-600">
          Keine Website gefunden. Du kannst sie unten als eigene Domain eintragen.
        </p>
      )}
      <div className="space-y-3">
        {shown.map((preset) => (
          <PickerSection
            key={`${working.webMode}-${preset.id}`}
            name={preset.name}
            description={preset.description}
            icon={<Globe aria-hidden="true" size={18} />}
            searching={query !== ""}
            items={preset.domains.map((domain) => ({ key: domain, label: domain, selected: list.includes(domain) }))}
            onToggleItem={(domain) => setList(toggleDomain(list, domain))}
            onToggleAll={() => setList(togglePreset(list, preset.domains))}
          />
        ))}
      </div>
      <CustomEntry
        title={`Eigene Domain ${verbFor(working.webMode)}`}
        placeholder="z.B. example.com"
        parse={parseDomain}
        rejection="Das ist keine gültige Domain. Beispiel: example.com"
        isListed={(domain) => list.includes(domain)}
        onAdd={(domain) => setList([...list, domain])}
        chips={customDomains(list, presets)}
        onRemove={(domain) => setList(list.filter((d) => d !== domain))}
      />
    </div>
  );
}
