// The first-use guide of a student on this device: welcome, the extension in every browser, done.
import { CircleHelp } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { track } from "../../analytics/analytics";
import { AnalyticsEvent } from "../../analytics/events";
import { webAddresses } from "../../config";
import { bringWindowToFront, openUrl } from "../../native/native";
import { useAppStore } from "../../stores/appStore";
import { BrandBackdrop } from "../../ui/BrandBackdrop";
import { Spinner } from "../../ui/Spinner";
import { LogoMark } from "../../ui/Wordmark";
import { allBrowsersReady, browserReadiness } from "../protection/readiness";
import { recheckWhileActive } from "../protection/recheckWhileActive";
import { markOnboardingDone } from "./doneMarker";
import { BrowsersStep, DoneStep, WelcomeStep } from "./OnboardingSteps";
import { StepDots } from "./StepDots";

/** Once every browser is ready, the step "done" follows this much later. */
export const DONE_STEP_DELAY_MS = 1_200;

const STEPS = ["welcome", "browsers", "done"] as const;
type Step = (typeof STEPS)[number];
type Outcome = "completed" | "skipped";

const SOURCE = { source: "onboarding" } as const;

export function OnboardingScreen({ userId, onFinished }: { userId: string; onFinished: () => void }) {
  const health = useAppStore((s) => s.protectionHealth);
  const [shown, setShown] = useState(false);
  const [step, setStep] = useState<Step>("welcome");
  const [confirmSkip, setConfirmSkip] = useState(false);
  const decided = useRef(false);
  const finished = useRef(false);

  const finish = useCallback(
    (outcome?: Outcome) => {
      if (finished.current) return;
      finished.current = true;
      markOnboardingDone(userId);
      if (outcome) {
        track(
          outcome === "completed" ? AnalyticsEvent.ExtensionSetupCompleted : AnalyticsEvent.ExtensionSetupSkipped,
          SOURCE,
        );
        useAppStore.setState({ extSetupDismissed: true });
      }
      onFinished();
    },
    [userId, onFinished],
  );

  // Decided once, at the first health result: a device that is all set up never sees the guide.
  useEffect(() => {
    if (decided.current || health.lastChecked === null) return;
    decided.current = true;
    if (allBrowsersReady(health.browsers)) finish();
    else setShown(true);
  }, [health, finish]);

  const onBrowsers = shown && step === "browsers";
  recheckWhileActive(onBrowsers);

  const everyBrowserReady = onBrowsers && allBrowsersReady(health.browsers);
  useEffect(() => {
    if (!everyBrowserReady) return;
    void bringWindowToFront();
    const timer = setTimeout(() => setStep("done"), DONE_STEP_DELAY_MS);
    return () => clearTimeout(timer);
  }, [everyBrowserReady]);

  const someMissing = health.browsers.some((b) => browserReadiness(b) === "missing");

  return (
    <BrandBackdrop>
      <div className="absolute inset-0 flex flex-col">
        <header className="flex items-center justify-between px-8 py-6">
          <div className="flex items-center gap-2.5">
            <LogoMark size={28} />
            <span className="font-brand text-2xl font-black tracking-tight text-white">vantoro</span>
          </div>
          {shown && <StepDots current={STEPS.indexOf(step) + 1} total={STEPS.length} />}
        </header>
        <main className="min-h-0 flex-1 overflow-y-auto">
          <div className="flex min-h-full flex-col items-center justify-center px-6 pb-10">
            {!shown ? (
              <Spinner light />
            ) : step === "welcome" ? (
              <WelcomeStep
                onStart={() => {
                  track(AnalyticsEvent.ExtensionSetupStarted, SOURCE);
                  setStep("browsers");
                }}
              />
            ) : step === "browsers" ? (
              <>
                <BrowsersStep
                  browsers={health.browsers}
                  confirmSkip={confirmSkip}
                  onNext={() => setStep("done")}
                  onSkip={() => finish("skipped")}
                  onKeepSetting={() => setConfirmSkip(false)}
                />
                <div className="mt-4 flex w-full max-w-[480px] items-center justify-between">
                  <button
                    type="button"
                    onClick={() => openUrl(webAddresses.support).catch((e) => console.warn("Opening help failed:", e))}
                    className="flex items-center gap-1.5 rounded-lg px-2 py-1.5 text-sm font-medium text-white/85 hover:bg-white/10 hover:text-white"
                  >
                    <CircleHelp className="h-4 w-4" aria-hidden />
                    Hilfe
                  </button>
                  {someMissing && !confirmSkip && (
                    <button
                      type="button"
                      onClick={() => setConfirmSkip(true)}
                      className="rounded-lg px-2 py-1.5 text-sm font-medium text-white/85 hover:bg-white/10 hover:text-white"
                    >
                      Später einrichten
                    </button>
                  )}
                </div>
              </>
            ) : (
              <DoneStep browsers={health.browsers} onFinish={() => finish("completed")} />
            )}
          </div>
        </main>
      </div>
    </BrandBackdrop>
  );
}
