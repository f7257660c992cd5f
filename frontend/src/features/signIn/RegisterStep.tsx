// A new address: the student's name before the first code goes out.
import { CardTitle, MessageBoxes, NameFields, PrimaryButton } from "../../ui/BrandCard";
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
        <NameFields
          firstName={flow.firstName}
          lastName={flow.lastName}
          onFirstName={flow.setFirstName}
          onLastName={flow.setLastName}
        />
        <div className="mt-5">
          <PrimaryButton busy={flow.busy} disabled={flow.busy}>
            Code anfordern
          </PrimaryButton>
        </div>
      </form>
    </>
  );
}
