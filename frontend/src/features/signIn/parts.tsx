// Pieces the later sign-in steps share: the way back and the address the code goes to.
import { ArrowLeft, Mail } from "lucide-react";

export function BackLink({ onBack }: { onBack: () => void }) {
  return (
    <button
      type="button"
      onClick={onBack}
      className="-ml-1 mb-4 inline-flex items-center gap-1 rounded text-sm font-medium text-slate-500 hover:text-slate-800"
    >
      <ArrowLeft className="h-4 w-4" aria-hidden />
      Zurück
    </button>
  );
}

export function AddressRow({ email, onChange }: { email: string; onChange: () => void }) {
  return (
    <div className="mb-4 flex items-center gap-3 rounded-xl border border-slate-200 bg-slate-50 px-3 py-2.5">
      <Mail className="h-4 w-4 shrink-0 text-slate-400" aria-hidden />
      <div className="min-w-0 flex-1">
        <p className="text-xs font-medium text-slate-500">E-Mail</p>
        <p className="text-sm font-medium text-slate-900 wrap-anywhere">{email}</p>
      </div>
      <button type="button" onClick={onChange} className="text-sm font-medium text-indigo-600 hover:text-indigo-800">
        Ändern
      </button>
    </div>
  );
}

/** Says that the last session ended without the student signing out. */
export function ExpiredNotice({ onBackdrop = false }: { onBackdrop?: boolean }) {
  return (
    <p
      role="status"
      className={
        onBackdrop
          ? "rounded-xl bg-white/15 px-4 py-2.5 text-sm text-white ring-1 ring-white/30"
          : "mb-4 rounded-lg border border-amber-200 bg-amber-50 px-3 py-2 text-sm text-amber-900"
      }
    >
      {SESSION_EXPIRED}
    </p>
  );
}

export const SESSION_EXPIRED = "Deine Anmeldung ist abgelaufen. Bitte melde dich erneut an.";
