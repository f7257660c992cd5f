// What the teacher of a class session sees and what stays on this device.
import { Check, ShieldCheck, X } from "lucide-react";

const SHARED = [
  "Ob du an der Fokus-Session teilgenommen hast",
  "Ob Vantoro auf deinem Gerät aktiv war",
  "Ob es während der Session Unterbrechungen gab",
];
const PRIVATE = ["Dein Bildschirm", "Was du tippst", "Welche Apps du benutzt", "Welche Seiten du öffnest"];

export function privacyTitle(teacherName: string | null): string {
  const name = teacherName?.trim() ?? "";
  return `${name === "" ? "Deine Lehrperson" : name} sieht nicht, was du machst.`;
}

/** The closed note: one line with the title and the way to open it. */
export function PrivacyLine({ teacherName, onOpen }: { teacherName: string | null; onOpen: () => void }) {
  return (
    <p className="max-w-sm text-center text-sm text-white/70">
      <ShieldCheck aria-hidden="true" size={16} className="mr-1.5 inline-block align-[-3px]" />
      {privacyTitle(teacherName)}{" "}
      <button type="button" onClick={onOpen} className="font-semibold text-white underline">
        Was heisst das?
      </button>
    </p>
  );
}

/** The open note: what the teacher sees and what stays on this device. */
export function PrivacyNote({ teacherName, onClose }: { teacherName: string | null; onClose: () => void }) {
  const title = privacyTitle(teacherName);
  return (
    <section
      aria-label="Deine Privatsphäre"
      className="w-full rounded-2xl border border-white/10 bg-white/5 p-4 text-left"
    >
      <header className="flex items-center justify-between">
        <span className="flex items-center gap-2 text-xs font-semibold uppercase tracking-wide text-white/60">
          <ShieldCheck aria-hidden="true" size={14} />
          Deine Privatsphäre
        </span>
        <button
          type="button"
          aria-label="Schliessen"
          title="Schliessen"
          onClick={onClose}
          className="rounded p-1 text-white/60 hover:bg-white/10 hover:text-white"
        >
          <X aria-hidden="true" size={16} />
        </button>
      </header>
      <p className="mt-2 font-semibold text-white">{title}</p>
      <div className="mt-3 grid gap-3 text-sm">
        <div>
          <h3 className="mb-1 font-medium text-white/80">Deine Lehrperson sieht</h3>
          <ul className="space-y-0.5">
            {SHARED.map((item) => (
              <li key={item} className="flex gap-2 text-white/80">
                <Check aria-label="sichtbar" size={16} className="mt-0.5 shrink-0 text-emerald-400" />
                {item}
              </li>
            ))}
          </ul>
        </div>
        <div>
          <h3 className="mb-1 font-medium text-white/80">Bleibt auf diesem Gerät</h3>
          <ul className="space-y-0.5">
            {PRIVATE.map((item) => (
              <li key={item} className="flex gap-2 text-white/80">
                <X aria-label="privat" size={16} className="mt-0.5 shrink-0 text-rose-400" />
                {item}
              </li>
            ))}
          </ul>
        </div>
      </div>
    </section>
  );
}
