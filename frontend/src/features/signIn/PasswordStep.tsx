// A demo account's password.
import { CARD_INPUT_CLASS, CardTitle, MessageBoxes, PrimaryButton } from "../../ui/BrandCard";
import { AddressRow, BackLink } from "./parts";
import type { SignInFlow } from "./useSignInFlow";

export function PasswordStep({ flow }: { flow: SignInFlow }) {
  return (
    <>
      <BackLink onBack={flow.backToChooser} />
      <CardTitle title="Demo-Account">Melde dich mit dem Passwort des Demo-Accounts an.</CardTitle>
      <MessageBoxes error={flow.error} info={flow.info} />
      <AddressRow email={flow.email} onChange={flow.backToChooser} />
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void flow.submitPassword();
        }}
      >
        <input
          type="password"
          required
          autoFocus
          autoComplete="current-password"
          placeholder="Passwort"
          aria-label="Passwort"
          value={flow.password}
          onChange={(event) => flow.setPassword(event.currentTarget.value)}
          className={CARD_INPUT_CLASS}
        />
        <div className="mt-4">
          <PrimaryButton busy={flow.busy} disabled={flow.busy || flow.password === ""}>
            Anmelden
          </PrimaryButton>
        </div>
      </form>
    </>
  );
}
