// The one modal frame: a dimmed backdrop over the page and a panel announced as a dialog. A dialog that may be
// dismissed closes on Escape and on a press on the backdrop (not on one that started in the panel).
import type { ReactNode } from "react";
import { useEscapeKey } from "./useEscapeKey";

export interface ModalProps {
  role?: "dialog" | "alertdialog";
  labelledBy: string;
  describedBy?: string;
  /** The panel's classes. */
  className: string;
  /** The backdrop's layer, tint and margin. */
  backdrop?: string;
  /** Escape and a press on the backdrop; without it the dialog stays until one of its buttons closes it. */
  onDismiss?: () => void;
  /** False while the dialog must not be dismissed (say, while its action runs). */
  dismissable?: boolean;
  children: ReactNode;
}

const noDismiss = () => {};

export function Modal({
  role = "dialog",
  labelledBy,
  describedBy,
  className,
  backdrop = "z-50 bg-black/40 p-4",
  onDismiss,
  dismissable = true,
  children,
}: ModalProps) {
  const dismiss = dismissable ? onDismiss : undefined;
  useEscapeKey(dismiss ?? noDismiss, dismiss !== undefined);
  return (
    <div
      className={`fixed inset-0 flex items-center justify-center ${backdrop}`}
      onMouseDown={
        dismiss &&
        ((event) => {
          if (event.target === event.currentTarget) dismiss();
        })
      }
    >
      <div
        role={role}
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-describedby={describedBy}
        className={className}
      >
        {children}
      </div>
    </div>
  );
}
