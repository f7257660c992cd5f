// The address that decides the road in, and the two providers.
import { GraduationCap } from "lucide-react";
import type { ReactNode } from "react";
import { isPrivateEmailAddress } from "../../auth/privateEmail";
import type { OAuthProvider } from "../../backend/auth";
import { ButtonSpinner, CARD_INPUT_CLASS, CardTitle, MessageBoxes, PrimaryButton } from "../../ui/BrandCard";
import { ExpiredNotice } from "./parts";
import { GoogleLogo, MicrosoftLogo } from "./ProviderLogos";
import type { SignInFlow } from "./useSignInFlow";

function ProviderButton({
  flow,
  provider,
  logo,
  children,
}: {
  flow: SignInFlow;
  provider: OAuthProvider;
  logo: ReactNode;
  children: ReactNode;
}) {
  const running = flow.provider === provider;
  return (
    <button
      type="button"
      onClick={() => void flow.startProvider(provider)}
      disabled={flow.busy || flow.provider !== null}
      aria-busy={running || undefined}
      className="flex w-full items-center justify-center gap-3 rounded-xl border border-slate-300 bg-white px-4 py-2.5 font-medium text-slate-800 transition hover:bg-slate-50 disabled:cursor-not-allowed disabled:opacity-60"
    >
      {running ? <ButtonSpinner /> : logo}
      {children}
    </button>
  );
}

export function ChooserStep({ flow }: { flow: SignInFlow }) {
  return (
    <>
      <CardTitle title="Anmelden oder registrieren">Gib deine E-Mail-Adresse ein, um fortzufahren.</CardTitle>
      {flow.sessionExpired && <ExpiredNotice />}
      <MessageBoxes error={flow.error} info={flow.info} />
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void flow.submitAddress();
        }}
      >
        <input
          type="email"
          required
          autoFocus
          autoComplete="email"
          placeholder="Schul-E-Mail-Adresse"
          aria-label="Schul-E-Mail-Adresse"
          value={flow.email}
          onChange={(event) => flow.setEmail(event.currentTarget.value)}
          className={CARD_INPUT_CLASS}
        />
        {isPrivateEmailAddress(flow.email) && (
          <p className="mt-3 flex gap-2.5 rounded-lg border border-indigo-100 bg-indigo-50 px-3 py-2.5 text-sm text-indigo-900">
            <GraduationCap className="mt-0.5 h-4 w-4 shrink-0 text-indigo-600" aria-hidden />
            <span>
              Das sieht nach einer privaten Adresse aus. Nutze am besten deine <strong>Schul-E-Mail</strong> – so
              erkennen dich deine Lehrpersonen eindeutig.
            </span>
          </p>
        )}
        <div className="mt-4">
          <PrimaryButton busy={flow.busy} disabled={flow.busy || flow.provider !== null}>
            Weiter
          </PrimaryButton>
        </div>
      </form>
      <div className="my-5 flex items-center gap-3 text-sm text-slate-400">
        <span className="h-px flex-1 bg-slate-200" />
        oder
        <span className="h-px flex-1 bg-slate-200" />
      </div>
      <div className="space-y-3">
        <ProviderButton flow={flow} provider="azure" logo={<MicrosoftLogo />}>
          Mit Microsoft fortfahren
        </ProviderButton>
        <ProviderButton flow={flow} provider="google" logo={<GoogleLogo />}>
          Mit Google fortfahren
        </ProviderButton>
      </div>
    </>
  );
}
