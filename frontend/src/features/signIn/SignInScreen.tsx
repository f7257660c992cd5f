// PLACEHOLDER: the sign-in work replaces this with the five steps of the sign-in screen.
import { BrandBackdrop } from "../../ui/BrandBackdrop";
import { Wordmark } from "../../ui/Wordmark";

export function SignInScreen() {
  return (
    <BrandBackdrop>
      <main data-placeholder="SignInScreen" className="flex flex-col items-center gap-6 px-6 text-center">
        <Wordmark large />
        <h1 className="font-brand text-4xl font-black leading-tight">
          Voller Fokus.
          <br />
          Null Ablenkung.
        </h1>
        <p className="text-white/80">Blockiere Ablenkungen, finde deinen Flow.</p>
        <button type="button" className="rounded-full bg-white px-8 py-3 font-semibold text-indigo-700 shadow-lg">
          Loslegen
        </button>
      </main>
    </BrandBackdrop>
  );
}
