// The product's name with its mark, white, for the indigo backdrop.
export function Wordmark({ large = false }: { large?: boolean }) {
  return (
    <div className="flex items-center gap-3">
      <svg viewBox="0 0 100 100" className={large ? "h-14 w-14" : "h-9 w-9"} aria-hidden>
        <path
          fill="white"
          opacity=".35"
          transform="rotate(30 50 50)"
          d="M50 8c22 0 40 15 40 38S73 92 50 92 10 74 10 50 28 8 50 8z"
        />
        <path fill="white" d="M52 18c17 0 30 12 30 30S68 82 50 82 20 69 20 50s15-32 32-32z" />
      </svg>
      <span className={`font-brand font-black tracking-tight ${large ? "text-5xl" : "text-3xl"}`}>vantoro</span>
    </div>
  );
}
