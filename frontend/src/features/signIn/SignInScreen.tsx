// The sign-in screen: welcome, then the address, and the road it leads to.
import { BrandCardScreen } from "../../ui/BrandCard";
import { ChooserStep } from "./ChooserStep";
import { PasswordStep } from "./PasswordStep";
import { RegisterStep } from "./RegisterStep";
import { useSignInFlow } from "./useSignInFlow";
import { VerifyStep } from "./VerifyStep";
import { WelcomeStep } from "./WelcomeStep";

export function SignInScreen() {
  const flow = useSignInFlow();
  if (flow.step === "welcome") return <WelcomeStep sessionExpired={flow.sessionExpired} onStart={flow.start} />;
  return (
    <BrandCardScreen>
      {flow.step === "chooser" && <ChooserStep flow={flow} />}
      {flow.step === "register" && <RegisterStep flow={flow} />}
      {flow.step === "verify" && <VerifyStep flow={flow} />}
      {flow.step === "password" && <PasswordStep flow={flow} />}
    </BrandCardScreen>
  );
}
