// The first page: the promise, and the way in.
import { BrandBackdrop } from "../../ui/BrandBackdrop";
import { Wordmark } from "../../ui/Wordmark";
import { ExpiredNotice } from "./parts";

export function WelcomeStep({ sessionExpired, onStart }: { sessionExpired: boolean; onStart: () => void }) {
  return (
    <BrandBackdrop>
      <main className="flex w-full max-w-xl flex-1 flex-col items-center px-6 py-12 text-center">
        <div className="flex flex-1 flex-col items-center justify-center gap-6">
          <Wordmark large />
          <h1 className="font-brand text-4xl font-black leading-tight sm:text-5xl">
            Voller Fokus.
            <br />
            Null Ablenkung.
          </h1>
          <p className="text-lg text-white/80">Blockiere Ablenkungen, finde deinen Flow.</p>
          {sessionExpired && <ExpiredNotice onBackdrop />}
        </div>
        <button
          type="button"
          onClick={onStart}
          className="w-full max-w-xs rounded-full bg-white px-8 py-3.5 text-lg font-semibold text-indigo-700 shadow-lg transition hover:bg-indigo-50"
        >
          Loslegen
        </button>
      </main>
    </BrandBackdrop>
  );
}
