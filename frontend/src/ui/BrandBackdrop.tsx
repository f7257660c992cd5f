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
