// PLACEHOLDER: the onboarding work replaces this with its steps.
import { Placeholder } from "../Placeholder";

export function OnboardingScreen({ onFinished }: { userId: string; onFinished: () => void }) {
  return (
    <main className="flex h-full items-center justify-center bg-slate-50 p-6">
      <Placeholder name="OnboardingScreen" title="Willkommen bei Vantoro">
        <button
          type="button"
          onClick={onFinished}
          className="mt-4 rounded-full bg-indigo-600 px-6 py-2 font-semibold text-white"
        >
          Los geht's
        </button>
      </Placeholder>
    </main>
  );
}
