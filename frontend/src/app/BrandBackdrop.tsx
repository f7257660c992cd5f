// The indigo backdrop of the sign-in, name and private-account screens and of the start spinner.
import type { ReactNode } from "react";

export function BrandBackdrop({ children }: { children?: ReactNode }) {
  return (
    <div
      data-testid="brand-backdrop"
      className="relative flex h-full min-h-screen w-full flex-col items-center justify-center overflow-hidden bg-gradient-to-br from-indigo-600 to-indigo-950 text-white"
    >
      <div
        aria-hidden
        className="brand-orb pointer-events-none absolute -left-32 -top-32 h-96 w-96 rounded-full bg-white/[0.07] blur-3xl"
      />
      <div
        aria-hidden
        className="brand-orb pointer-events-none absolute -bottom-40 -right-24 h-[28rem] w-[28rem] rounded-full bg-indigo-300/20 blur-3xl"
        style={{ animationDelay: "3s" }}
      />
      <div
        aria-hidden
        className="brand-orb pointer-events-none absolute -right-20 -top-24 h-80 w-80 rounded-full bg-white/5 blur-3xl"
        style={{ animationDelay: "6s" }}
      />
      <div className="relative z-10 flex w-full flex-1 flex-col items-center justify-center">{children}</div>
    </div>
  );
}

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
