// The product's mark and name, white, for the indigo backdrop.

/** The mark alone, `size` pixels square; white on the backdrop, indigo on a white card. */
export function LogoMark({ size, className = "fill-white" }: { size: number; className?: string }) {
  return (
    <svg viewBox="0 0 100 100" width={size} height={size} className={className} aria-hidden>
      <path opacity=".35" transform="rotate(30 50 50)" d="M50 8c22 0 40 15 40 38S73 92 50 92 10 74 10 50 28 8 50 8z" />
      <path d="M52 18c17 0 30 12 30 30S68 82 50 82 20 69 20 50s15-32 32-32z" />
    </svg>
  );
}

export function Wordmark({ large = false }: { large?: boolean }) {
  return (
    <div className="flex items-center gap-3">
      <LogoMark size={large ? 56 : 36} />
      <span className={`font-brand font-black tracking-tight ${large ? "text-5xl" : "text-3xl"}`}>vantoro</span>
    </div>
  );
}
