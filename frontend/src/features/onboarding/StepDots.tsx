// Where the student is in the onboarding: done steps green, the current one a wide bar, later ones faint.
export function StepDots({ current, total }: { current: number; total: number }) {
  return (
    <div role="img" aria-label={`Schritt ${current} von ${total}`} className="flex items-center gap-1.5">
      {Array.from({ length: total }, (_, index) => {
        const step = index + 1;
        const look = step < current ? "w-2 bg-emerald-400" : step === current ? "w-6 bg-white" : "w-2 bg-white/35";
        return <span key={step} aria-hidden className={`h-2 rounded-full transition-all ${look}`} />;
      })}
    </div>
  );
}
