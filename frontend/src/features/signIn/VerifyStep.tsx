// The mailed code, and a new one after the countdown.
import { MailCheck } from "lucide-react";
import { MessageBoxes, PrimaryButton } from "../../ui/BrandCard";
import { CODE_LENGTH, CodeInput } from "./CodeInput";
import { BackLink } from "./parts";
import type { SignInFlow } from "./useSignInFlow";

export function VerifyStep({ flow }: { flow: SignInFlow }) {
  return (
    <>
      <BackLink onBack={flow.backToChooser} />
      <div className="mb-5 text-center">
        <span className="mx-auto mb-3 flex h-12 w-12 items-center justify-center rounded-full bg-indigo-50">
          <MailCheck className="h-6 w-6 text-indigo-600" aria-hidden />
        </span>
        <h1 className="text-xl font-bold text-slate-900">Code eingeben</h1>
        <p className="mt-1 text-sm text-slate-600">
          Wir haben einen 6-stelligen Code an
          <br />
          <strong className="wrap-anywhere text-slate-900">{flow.email}</strong> gesendet.
        </p>
      </div>
      <MessageBoxes error={flow.error} info={flow.info} />
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void flow.verify();
        }}
      >
        <CodeInput
          value={flow.code}
          onChange={flow.setCode}
          onComplete={(code) => void flow.verify(code)}
          disabled={flow.busy}
          focusFirst
        />
        <div className="mt-5">
          <PrimaryButton busy={flow.busy} disabled={flow.busy || flow.code.length < CODE_LENGTH}>
            Anmelden
          </PrimaryButton>
        </div>
      </form>
      <p className="mt-5 text-center text-sm text-slate-600">
        Keinen Code erhalten?{" "}
        <button
          type="button"
          onClick={() => void flow.resend()}
          disabled={flow.countdown > 0 || flow.busy}
          className="font-medium text-indigo-600 hover:text-indigo-800 disabled:cursor-not-allowed disabled:text-slate-400"
        >
          {flow.countdown > 0 ? `Erneut senden (${flow.countdown}s)` : "Erneut senden"}
        </button>
      </p>
      <p className="mt-2 text-center text-xs text-slate-500">Schau auch im Spam-/Junk-Ordner nach.</p>
    </>
  );
}
