// The white card under the wordmark on the brand backdrop: sign-in, name form and private-account screen.
import { LoaderCircle } from "lucide-react";
import type { InputHTMLAttributes, ReactNode } from "react";
import { BrandBackdrop } from "./BrandBackdrop";
import { Wordmark } from "./Wordmark";

export function BrandCardScreen({ children }: { children: ReactNode }) {
  return (
    <BrandBackdrop>
      <div className="flex w-full flex-col items-center px-4 py-10">
        <Wordmark />
        <div className="mt-8 w-full max-w-[420px] rounded-2xl bg-white p-7 text-slate-800 shadow-2xl">{children}</div>
      </div>
    </BrandBackdrop>
  );
}

export function CardTitle({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="mb-5">
      <h1 className="text-xl font-bold text-slate-900">{title}</h1>
      {children && <p className="mt-1 text-sm text-slate-600">{children}</p>}
    </div>
  );
}

/** The error box (red) above the success box (green); each only when it has a text. */
export function MessageBoxes({ error, info }: { error?: string | null; info?: string | null }) {
  return (
    <>
      {error && (
        <p role="alert" className="mb-4 rounded-lg border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700">
          {error}
        </p>
      )}
      {info && (
        <p
          role="status"
          className="mb-4 rounded-lg border border-emerald-200 bg-emerald-50 px-3 py-2 text-sm text-emerald-800"
        >
          {info}
        </p>
      )}
    </>
  );
}

/** A small turning ring for buttons that are working. */
export function ButtonSpinner() {
  return <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden />;
}

/** The indigo submit button of a card, with its spinner while busy. */
export function PrimaryButton({
  children,
  busy = false,
  disabled = false,
  type = "submit",
  onClick,
}: {
  children: ReactNode;
  busy?: boolean;
  disabled?: boolean;
  type?: "submit" | "button";
  onClick?: () => void;
}) {
  return (
    <button
      type={type}
      onClick={onClick}
      disabled={disabled}
      aria-busy={busy || undefined}
      className="flex w-full items-center justify-center gap-2 rounded-xl bg-indigo-600 px-4 py-3 font-semibold text-white shadow-sm transition hover:bg-indigo-700 disabled:cursor-not-allowed disabled:opacity-50"
    >
      {busy && <ButtonSpinner />}
      {children}
    </button>
  );
}

export const CARD_INPUT_CLASS =
  "block w-full rounded-xl border border-slate-300 px-3 py-2.5 text-base text-slate-900 outline-none focus:border-indigo-500 focus:ring-2 focus:ring-indigo-200 disabled:bg-slate-100";

/** A labelled text field of a card. */
export function CardField({ label, ...input }: { label: string } & InputHTMLAttributes<HTMLInputElement>) {
  return (
    <label className="block text-sm font-medium text-slate-700">
      {label}
      <input {...input} className={`mt-1 ${CARD_INPUT_CLASS}`} />
    </label>
  );
}

/** First and last name side by side, the first focused, both required. */
export function NameFields({
  firstName,
  lastName,
  onFirstName,
  onLastName,
}: {
  firstName: string;
  lastName: string;
  onFirstName: (value: string) => void;
  onLastName: (value: string) => void;
}) {
  return (
    <div className="grid grid-cols-2 gap-3">
      <CardField
        label="Vorname"
        required
        autoFocus
        autoComplete="given-name"
        value={firstName}
        onChange={(event) => onFirstName(event.currentTarget.value)}
      />
      <CardField
        label="Nachname"
        required
        autoComplete="family-name"
        value={lastName}
        onChange={(event) => onLastName(event.currentTarget.value)}
      />
    </div>
  );
}
