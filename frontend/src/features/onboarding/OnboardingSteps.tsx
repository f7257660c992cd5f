// The three steps of the onboarding: welcome, the browsers, and done.
import { Check, CircleCheck, LoaderCircle, ShieldCheck } from "lucide-react";
import type { ReactNode } from "react";
import type { BrowserStatus } from "../../domain/service";
import { BrowserSetupRow } from "../extensionSetup/BrowserSetupRow";
import { SETUP_TEXT, SETUP_TITLE } from "../extensionSetup/setupTexts";
import { browserReadiness, joinNamesGerman } from "../protection/readiness";
import { LogoMark } from "../../ui/Wordmark";

const PRIMARY_BUTTON =
  "flex w-full items-center justify-center rounded-xl bg-indigo-600 px-4 py-3 font-semibold text-white shadow-sm hover:bg-indigo-700";

export function StepCard({ children }: { children: ReactNode }) {
  return <div className="w-full max-w-[480px] rounded-2xl bg-white p-7 text-slate-800 shadow-2xl">{children}</div>;
}

function Title({ children }: { children: ReactNode }) {
  return <h1 className="mt-5 text-2xl font-bold text-slate-900">{children}</h1>;
}

export function WelcomeStep({ onStart }: { onStart: () => void }) {
  return (
    <StepCard>
      <LogoMark size={72} className="fill-indigo-600" />
      <Title>Lass uns Vantoro einrichten.</Title>
      <p className="mt-2 text-slate-600">
        Während einer Fokus-Session blockiert Vantoro ablenkende Apps und Webseiten. Die Einrichtung ist schnell
        gemacht.
      </p>
      <button type="button" onClick={onStart} className={`mt-7 ${PRIMARY_BUTTON}`}>
        Einrichten
      </button>
    </StepCard>
  );
}

export function BrowsersStep({
  browsers,
  confirmSkip,
  onNext,
  onSkip,
  onKeepSetting,
}: {
  browsers: BrowserStatus[];
  confirmSkip: boolean;
  onNext: () => void;
  onSkip: () => void;
  onKeepSetting: () => void;
}) {
  const missing = browsers.filter((b) => browserReadiness(b) === "missing");
  const firstMissing = missing[0]?.exe;
  return (
    <StepCard>
      <span className="flex h-12 w-12 items-center justify-center rounded-xl bg-indigo-100 text-indigo-600">
        <ShieldCheck className="h-7 w-7" aria-hidden />
      </span>
      <Title>{SETUP_TITLE}</Title>
      <p className="mt-2 text-sm text-slate-600">{SETUP_TEXT}</p>
      {browsers.length === 0 ? (
        <>
          <p className="mt-5 rounded-xl border border-slate-200 bg-slate-50 p-4 text-sm text-slate-700">
            Kein unterstützter Browser gefunden. Installierst du später Chrome, Edge, Brave oder Firefox, führt dich
            Vantoro durch die Einrichtung.
          </p>
          <button type="button" onClick={onNext} className={`mt-6 ${PRIMARY_BUTTON}`}>
            Weiter
          </button>
        </>
      ) : (
        <>
          <ul className="mt-5 space-y-3">
            {browsers.map((browser) => (
              <BrowserSetupRow key={browser.exe} browser={browser} primary={browser.exe === firstMissing} />
            ))}
          </ul>
          {confirmSkip && missing.length > 0 ? (
            <div role="alert" className="mt-5 rounded-xl border border-amber-200 bg-amber-50 p-4 text-sm">
              <p className="text-amber-900">
                {`${joinNamesGerman(missing.map((b) => b.name))} ${missing.length === 1 ? "ist" : "sind"} dann während Sessions gesperrt.`}
              </p>
              <div className="mt-3 flex flex-wrap justify-end gap-2">
                <button
                  type="button"
                  onClick={onSkip}
                  className="rounded-lg px-3 py-2 font-semibold text-amber-900 hover:bg-amber-100"
                >
                  Trotzdem überspringen
                </button>
                <button
                  type="button"
                  onClick={onKeepSetting}
                  className="rounded-lg bg-indigo-600 px-3 py-2 font-semibold text-white hover:bg-indigo-700"
                >
                  Jetzt einrichten
                </button>
              </div>
            </div>
          ) : missing.length > 0 ? (
            <p className="mt-5 flex items-center gap-2 text-sm text-slate-600">
              <LoaderCircle className="h-4 w-4 shrink-0 animate-spin text-indigo-600" aria-hidden />
              Das Häkchen erscheint automatisch, sobald die Erweiterung installiert ist.
            </p>
          ) : (
            <p className="mt-5 flex items-center gap-2 text-sm font-medium text-emerald-700">
              <CircleCheck className="h-4 w-4 shrink-0" aria-hidden />
              Alle Browser sind geschützt.
            </p>
          )}
        </>
      )}
    </StepCard>
  );
}

export function DoneStep({ browsers, onFinish }: { browsers: BrowserStatus[]; onFinish: () => void }) {
  return (
    <StepCard>
      <span className="flex h-16 w-16 items-center justify-center rounded-full bg-emerald-500 text-white">
        <Check className="h-9 w-9" strokeWidth={3} aria-hidden />
      </span>
      <Title>Alles bereit.</Title>
      <p className="mt-2 text-slate-600">
        Du bist startklar. Während einer Fokus-Session blockiert Vantoro ablenkende Apps und Webseiten, danach hast du
        wieder alles frei.
      </p>
      {browsers.length > 0 && (
        <ul className="mt-5 flex flex-wrap gap-2">
          {browsers.map((browser) => (
            <li
              key={browser.exe}
              className="flex items-center gap-1.5 rounded-full bg-emerald-50 px-3 py-1 text-sm font-medium text-emerald-700 ring-1 ring-emerald-200"
            >
              <Check className="h-4 w-4" aria-hidden />
              {browser.name}
            </li>
          ))}
        </ul>
      )}
      <button type="button" onClick={onFinish} className={`mt-7 ${PRIMARY_BUTTON}`}>
        Los geht's
      </button>
    </StepCard>
  );
}
