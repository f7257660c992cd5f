// The popover under the protection chip: what runs, each browser, and what the student can do about it.
import { CircleCheck, LoaderCircle, RefreshCw, ShieldCheck, type LucideIcon } from "lucide-react";
import type { ProtectionState } from "../../domain/types";
import { freshnessText } from "./freshness";
import { popoverRows, type StatusRow, type Tone } from "./popoverRows";

const TONE_CLASS: Record<Tone, string> = {
  good: "text-emerald-600",
  warning: "text-amber-600",
  bad: "text-red-600",
};

function Row({ row }: { row: StatusRow }) {
  return (
    <li className="flex items-center justify-between gap-4 py-1 text-sm">
      <span className="min-w-0 break-words text-slate-700">{row.label}</span>
      {row.text !== null && <span className={`shrink-0 font-semibold ${TONE_CLASS[row.tone]}`}>{row.text}</span>}
    </li>
  );
}

const DEGRADED_BROWSER_TEXT =
  "Ein offener Browser meldet sich nicht bei Vantoro. Webseiten werden dort nicht blockiert.";

/** A note, if any, over the one thing the student can do about the state. */
function FooterAction(props: {
  note: string | null;
  Icon: LucideIcon;
  label: string;
  colours: string;
  onClick: () => void;
}) {
  const { note, Icon, label, colours, onClick } = props;
  return (
    <div className="space-y-3">
      {note && <p className="text-sm text-slate-700">{note}</p>}
      <button
        type="button"
        onClick={onClick}
        className={`flex w-full items-center justify-center gap-2 rounded-lg px-3 py-2 text-sm font-semibold text-white ${colours}`}
      >
        <Icon className="h-4 w-4" aria-hidden />
        {label}
      </button>
    </div>
  );
}

function Footer({ health, onSetup, onRepair }: { health: ProtectionState; onSetup: () => void; onRepair: () => void }) {
  switch (health.overall) {
    case "healthy":
      return (
        <p className="flex items-center gap-2 text-sm text-emerald-700">
          <CircleCheck className="h-4 w-4 shrink-0" aria-hidden />
          {`Alles läuft · ${freshnessText(health.lastChecked)}`}
        </p>
      );
    case "healing":
      return (
        <p className="flex items-center gap-2 text-sm text-amber-700">
          <LoaderCircle className="h-4 w-4 shrink-0 animate-spin" aria-hidden />
          Wird automatisch repariert…
        </p>
      );
    case "attention":
      return (
        <FooterAction
          note="In einem Browser fehlt noch die Erweiterung."
          Icon={ShieldCheck}
          label="Schutz einrichten"
          colours="bg-indigo-600 hover:bg-indigo-700"
          onClick={onSetup}
        />
      );
    case "degraded":
      return (
        <FooterAction
          note={health.service && health.bridge ? DEGRADED_BROWSER_TEXT : null}
          Icon={RefreshCw}
          label="Jetzt reparieren"
          colours="bg-red-600 hover:bg-red-700"
          onClick={onRepair}
        />
      );
    default:
      return <p className="text-sm text-slate-500">{freshnessText(health.lastChecked)}</p>;
  }
}

export function ProtectionPopover({
  id,
  health,
  onSetup,
  onRepair,
}: {
  id: string;
  health: ProtectionState;
  onSetup: () => void;
  onRepair: () => void;
}) {
  const rows = popoverRows(health);
  return (
    <div
      id={id}
      role="dialog"
      aria-labelledby={`${id}-title`}
      className="absolute right-0 top-full z-30 mt-2 w-72 rounded-xl border border-slate-200 bg-white p-4 text-left shadow-lg"
    >
      <h2 id={`${id}-title`} className="mb-2 text-sm font-bold text-slate-900">
        Schutz-Status
      </h2>
      <ul>
        {rows.parts.map((row) => (
          <Row key={row.label} row={row} />
        ))}
        {rows.summary && <Row row={rows.summary} />}
      </ul>
      {rows.browsers && (
        <>
          <h3 className="mt-3 mb-1 text-xs font-semibold text-slate-500">Browser-Schutz</h3>
          <ul>
            {rows.browsers.map((row, index) => (
              <Row key={`${index}-${row.label}`} row={row} />
            ))}
          </ul>
        </>
      )}
      <div className="mt-3 border-t border-slate-100 pt-3">
        <Footer health={health} onSetup={onSetup} onRepair={onRepair} />
      </div>
    </div>
  );
}
