// A new address: the student's name before the first code goes out.
import { CardField, CardTitle, MessageBoxes, PrimaryButton } from "../../ui/BrandCard";
import { AddressRow, BackLink } from "./parts";
import type { SignInFlow } from "./useSignInFlow";

export function RegisterStep({ flow }: { flow: SignInFlow }) {
  return (
    <>
      <BackLink onBack={flow.backToChooser} />
      <CardTitle title="Account erstellen">Ergänze noch deinen Namen.</CardTitle>
      <MessageBoxes error={flow.error} info={flow.info} />
      <AddressRow email={flow.email} onChange={flow.backToChooser} />
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void flow.submitNames();
        }}
      >
        <div className="grid grid-cols-2 gap-3">
          <CardField
            label="Vorname"
            required
            autoFocus
            autoComplete="given-name"
            value={flow.firstName}
            onChange={(event) => flow.setFirstName(event.currentTarget.value)}
          />
          <CardField
            label="Nachname"
            required
            autoComplete="family-name"
            value={flow.lastName}
            onChange={(event) => flow.setLastName(event.currentTarget.value)}
          />
        </div>
        <div className="mt-5">
          <PrimaryButton busy={flow.busy} disabled={flow.busy}>
            Code anfordern
          </PrimaryButton>
        </div>
      </form>
    </>
  );
}
