// PLACEHOLDER: the account-gate work replaces this with the name form.
import { BrandBackdrop } from "../../ui/BrandBackdrop";
import { Wordmark } from "../../ui/Wordmark";

export function NameScreen() {
  return (
    <BrandBackdrop>
      <Wordmark />
      <div data-placeholder="NameScreen" className="mt-6 w-full max-w-[420px] rounded-2xl bg-white p-6 text-slate-800">
        <h1 className="text-xl font-bold">Wie heisst du?</h1>
        <p className="mt-1 text-sm text-slate-600">
          Damit deine Lehrpersonen dich im Schulportal erkennen, brauchen wir deinen Namen.
        </p>
      </div>
    </BrandBackdrop>
  );
}
