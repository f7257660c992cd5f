// "Apps": the app rule, the program picker and programs typed by hand.
import { useMemo, useState } from "react";
import type { DetectedApp } from "../../../domain/service";
import type { Mode } from "../../../domain/types";
import { ConfirmDialog } from "../../../ui/ConfirmDialog";
import { AppImage, useAppIcons } from "../appIcons";
import { GENERIC_APP_ICON } from "../catalog";
import { countDistinctApps } from "../displayApps";
import {
  appSelected,
  customExes,
  filterPickerGroups,
  hasBrowser,
  pickerGroups,
  toggleApp,
  toggleAppGroup,
  type WorkingCopy,
} from "../editorModel";
import { containsExe, normalizeExe, parseCustomExe, removeExes } from "../exeNames";
import { CatalogIcon } from "../icons";
import { CustomEntry } from "./CustomEntry";
import { SectionHeading } from "./GeneralSection";
import { ListTitle, Notice } from "./ListTitle";
import { PickerSection } from "./PickerSection";
import { RuleChoice } from "./RuleChoice";
import { SearchField } from "./SearchField";

const RULES = [
  { mode: "allowlist" as const, title: "Alles gesperrt, ausser …", text: "Nur ausgewählte Programme laufen." },
  { mode: "blocklist" as const, title: "Alles offen, ausser …", text: "Ausgewählte Programme sind gesperrt." },
];
const LIST_TITLE: Record<Mode, string> = { allowlist: "Erlaubte Programme", blocklist: "Gesperrte Programme" };
export const verbFor = (mode: Mode) => (mode === "allowlist" ? "erlauben" : "sperren");

export interface AppsSectionProps {
  working: WorkingCopy;
  savedExes: readonly string[];
  detectedApps: readonly DetectedApp[];
  scanning: boolean;
  onChange: (change: Partial<WorkingCopy>) => void;
}

export function AppsSection({ working, savedExes, detectedApps, scanning, onChange }: AppsSectionProps) {
  const [askSwitch, setAskSwitch] = useState<Mode | null>(null);
  const list = working.appExceptions;
  const count = countDistinctApps(list);
  const verb = verbFor(working.appMode);

  const chooseRule = (mode: Mode) => {
    if (list.length === 0) onChange({ appMode: mode });
    else setAskSwitch(mode);
  };

  return (
    <div className="space-y-5">
      <SectionHeading title="Apps" hint="Gilt für die Programme auf diesem Gerät." />
      {working.appMode === "allowlist" && count === 0 && (
        <Notice>Kein Programm erlaubt. Während der Session ist alles gesperrt, auch der Browser.</Notice>
      )}
      {working.appMode === "allowlist" && count > 0 && !hasBrowser(list) && (
        <Notice>Kein Browser erlaubt. Während der Session sind keine Websites erreichbar.</Notice>
      )}
      <RuleChoice legend="App-Regel" value={working.appMode} options={RULES} onChoose={chooseRule} />
      <ListTitle title={LIST_TITLE[working.appMode]} count={count} />
      {scanning ? (
        <div aria-label="Programme werden gesucht" className="space-y-2">
          {[0, 1, 2, 3].map((row) => (
            <div key={row} data-testid="app-placeholder" className="h-11 animate-pulse rounded-xl bg-slate-200/70" />
          ))}
        </div>
      ) : (
        <>
          {detectedApps.length === 0 && (
            <p className="text-sm text-slate-600">Keine Programme erkannt. Du kannst sie unten von Hand eintragen.</p>
          )}
          <ProgramPicker
            list={list}
            savedExes={savedExes}
            detectedApps={detectedApps}
            verb={verb}
            onList={(appExceptions) => onChange({ appExceptions })}
          />
        </>
      )}
      {askSwitch && (
        <ConfirmDialog
          title="Regel wechseln?"
          text="Die gewählten Programme gelten dann umgekehrt. Darum fängt die Auswahl leer an."
          confirmLabel="Wechseln"
          onConfirm={() => {
            onChange({ appMode: askSwitch, appExceptions: [] });
            setAskSwitch(null);
          }}
          onCancel={() => setAskSwitch(null)}
        />
      )}
    </div>
  );
}

function ProgramPicker({
  list,
  savedExes,
  detectedApps,
  verb,
  onList,
}: {
  list: string[];
  savedExes: readonly string[];
  detectedApps: readonly DetectedApp[];
  verb: string;
  onList: (list: string[]) => void;
}) {
  const [search, setSearch] = useState("");
  const query = normalizeExe(search);
  const groups = useMemo(() => pickerGroups(detectedApps, savedExes, list), [detectedApps, savedExes, list]);
  const shown = useMemo(() => filterPickerGroups(groups, query), [groups, query]);
  const icons = useAppIcons(groups.flatMap((group) => group.apps.map((app) => app.iconSource)));
  const custom = customExes(list, detectedApps);

  return (
    <div className="space-y-3">
      <SearchField label="Programme suchen" value={search} onChange={setSearch} />
      {query !== "" && shown.length === 0 && (
        <p className="text-sm text-slate-600">
          Kein Programm gefunden. Du kannst es unten als eigenes Programm {verb}.
        </p>
      )}
      {shown.map((group) => (
        <PickerSection
          key={group.id}
          name={group.name}
          icon={<CatalogIcon name={group.icon} size={18} />}
          searching={query !== ""}
          items={group.apps.map((app) => ({
            key: app.id,
            label: app.name,
            tooltip: app.exes.join(", "),
            selected: appSelected(list, app),
            // Hundreds of identical generic glyphs tell nothing and cost the most when a long group opens.
            icon:
              app.iconSource || app.icon !== GENERIC_APP_ICON ? (
                <AppImage icon={app.icon} iconSource={app.iconSource} cache={icons} size={16} />
              ) : (
                <span className="block h-4 w-4" />
              ),
          }))}
          onToggleItem={(id) =>
            onList(
              toggleApp(
                list,
                group.apps.find((app) => app.id === id)!,
              ),
            )
          }
          onToggleAll={() => onList(toggleAppGroup(list, group))}
        />
      ))}
      <CustomEntry
        title={`Eigenes Programm ${verb}`}
        placeholder="z.B. Zoom.exe"
        parse={parseCustomExe}
        rejection="Das ist kein gültiger Programmname. Beispiel: Zoom.exe"
        isListed={(exe) => containsExe(list, exe)}
        onAdd={(exe) => onList([...list, exe])}
        chips={custom}
        onRemove={(exe) => onList(removeExes(list, [exe]))}
        help={{
          link: "Wie finde ich den Namen?",
          text: "Öffne das Programm und danach den Task-Manager (Strg + Umschalt + Esc). Im Tab Details steht der exe-Name in der Spalte Name.",
        }}
      />
    </div>
  );
}
