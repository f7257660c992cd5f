// The loading spinner, on light ground or (light) on the indigo backdrop.
export function Spinner({ light = false, label = "Wird geladen" }: { light?: boolean; label?: string }) {
  return (
    <div
      role="progressbar"
      aria-label={label}
      className={`h-10 w-10 animate-spin rounded-full border-4 ${
        light ? "border-white/30 border-t-white" : "border-indigo-200 border-t-indigo-600"
      }`}
    />
  );
}
