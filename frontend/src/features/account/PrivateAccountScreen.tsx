// Steers a student who signed in with a private Google or Microsoft account towards the school account.
import { GraduationCap } from "lucide-react";
import { useState } from "react";
import { useAuthStore } from "../../stores/authStore";
import { BrandCardScreen, PrimaryButton } from "../../ui/BrandCard";

const PROVIDER_LABEL: Record<string, string> = { google: "Google", azure: "Microsoft" };

export interface PrivateAccountScreenProps {
  userId: string;
  email: string;
  provider: string;
  onContinue: () => void;
}

export function PrivateAccountScreen({ email, provider, onContinue }: PrivateAccountScreenProps) {
  const signOut = useAuthStore((s) => s.signOut);
  const [busy, setBusy] = useState(false);

  const switchToSchoolAccount = async () => {
    if (busy) return;
    setBusy(true);
    try {
      await signOut();
    } finally {
      setBusy(false);
    }
  };

  return (
    <BrandCardScreen>
      <span className="mb-4 flex h-12 w-12 items-center justify-center rounded-full bg-indigo-50">
        <GraduationCap className="h-6 w-6 text-indigo-600" aria-hidden />
      </span>
      <h1 className="text-xl font-bold text-slate-900">Privates Konto erkannt</h1>
      <p className="mt-2 text-sm text-slate-600">
        Du bist mit <strong className="wrap-anywhere text-slate-900">{email}</strong> angemeldet – das sieht nach einem
        privaten {PROVIDER_LABEL[provider] ?? provider}-Konto aus. Mit deinem Schulkonto erkennen dich deine
        Lehrpersonen eindeutig.
      </p>
      <div className="mt-6 space-y-3">
        <PrimaryButton type="button" busy={busy} disabled={busy} onClick={() => void switchToSchoolAccount()}>
          Mit Schulkonto anmelden
        </PrimaryButton>
        <button
          type="button"
          onClick={onContinue}
          disabled={busy}
          className="w-full rounded-xl px-4 py-2 text-sm font-medium text-slate-600 hover:text-slate-900 disabled:cursor-not-allowed disabled:opacity-50"
        >
          Trotzdem mit diesem Konto fortfahren
        </button>
      </div>
    </BrandCardScreen>
  );
}
