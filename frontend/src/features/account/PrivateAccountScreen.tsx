// PLACEHOLDER: the account-gate work replaces this with the full private-account screen.
import { GraduationCap } from "lucide-react";
import { BrandBackdrop } from "../../ui/BrandBackdrop";
import { Wordmark } from "../../ui/Wordmark";

const PROVIDER_LABEL: Record<string, string> = { google: "Google", azure: "Microsoft" };

export interface PrivateAccountScreenProps {
  userId: string;
  email: string;
  provider: string;
  onContinue: () => void;
}

export function PrivateAccountScreen({ email, provider, onContinue }: PrivateAccountScreenProps) {
  return (
    <BrandBackdrop>
      <Wordmark />
      <div
        data-placeholder="PrivateAccountScreen"
        className="mt-6 w-full max-w-[420px] rounded-2xl bg-white p-6 text-slate-800"
      >
        <GraduationCap className="h-8 w-8 text-indigo-600" aria-hidden />
        <h1 className="mt-2 text-xl font-bold">Privates Konto erkannt</h1>
        <p className="mt-2 text-sm text-slate-600">
          Du bist mit <strong>{email}</strong> angemeldet – das sieht nach einem privaten{" "}
          {PROVIDER_LABEL[provider] ?? provider}
          -Konto aus. Mit deinem Schulkonto erkennen dich deine Lehrpersonen eindeutig.
        </p>
        <button type="button" onClick={onContinue} className="mt-4 text-sm font-medium text-indigo-700 underline">
          Trotzdem mit diesem Konto fortfahren
        </button>
      </div>
    </BrandBackdrop>
  );
}
