// A button that only acts while the backend can be reached with a session; otherwise it says why.
import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type ButtonHTMLAttributes,
  type MouseEvent,
  type ReactNode,
} from "react";
import { useCanActOnline, useOnline } from "./online";

export const SIGN_IN_AGAIN = "Melde dich erneut an, um fortzufahren.";
const GAP_PX = 10;
const ROOM_ABOVE_PX = 22;
const EDGE_PX = 12;

export interface OnlineOnlyButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "onClick" | "children"> {
  offlineMessage: string;
  onClick: (event: MouseEvent<HTMLButtonElement>) => void;
  children: ReactNode;
}

interface Place {
  top: number;
  left: number;
}

export function OnlineOnlyButton({ offlineMessage, onClick, children, disabled, ...rest }: OnlineOnlyButtonProps) {
  const canAct = useCanActOnline();
  const online = useOnline();
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<Place | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const popoverRef = useRef<HTMLDivElement>(null);
  const popoverId = useId();

  const close = useCallback(() => setOpen(false), []);

  useEffect(() => {
    if (canAct || disabled) close();
  }, [canAct, disabled, close]);

  const placePopover = useCallback(() => {
    const button = buttonRef.current;
    const popover = popoverRef.current;
    if (!button || !popover) return;
    const b = button.getBoundingClientRect();
    const p = popover.getBoundingClientRect();
    const above = b.top >= p.height + ROOM_ABOVE_PX;
    const top = above ? b.top - p.height - GAP_PX : b.bottom + GAP_PX;
    const centred = b.left + b.width / 2 - p.width / 2;
    const maxLeft = window.innerWidth - EDGE_PX - p.width;
    setPlace({ top, left: Math.max(EDGE_PX, Math.min(centred, maxLeft)) });
  }, []);

  useLayoutEffect(() => {
    if (!open) return;
    placePopover();
    window.addEventListener("resize", placePopover);
    window.addEventListener("scroll", placePopover, true);
    return () => {
      window.removeEventListener("resize", placePopover);
      window.removeEventListener("scroll", placePopover, true);
    };
  }, [open, placePopover]);

  useEffect(() => {
    if (!open) return;
    const inside = (target: EventTarget | null) =>
      target instanceof Node && (buttonRef.current?.contains(target) || popoverRef.current?.contains(target));
    const onOutside = (event: Event) => {
      if (!inside(event.target)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      event.preventDefault();
      close();
      buttonRef.current?.focus();
    };
    document.addEventListener("pointerdown", onOutside, true);
    document.addEventListener("focusin", onOutside, true);
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("pointerdown", onOutside, true);
      document.removeEventListener("focusin", onOutside, true);
      document.removeEventListener("keydown", onKey, true);
    };
  }, [open, close]);

  const handleClick = (event: MouseEvent<HTMLButtonElement>) => {
    if (canAct) {
      close();
      onClick(event);
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    setOpen((o) => !o);
  };

  return (
    <>
      <button
        {...rest}
        ref={buttonRef}
        type={rest.type ?? "button"}
        disabled={disabled}
        aria-describedby={open ? popoverId : rest["aria-describedby"]}
        onClick={handleClick}
      >
        {children}
      </button>
      {open && (
        <div
          ref={popoverRef}
          id={popoverId}
          role="status"
          className="fixed z-50 max-w-xs rounded-lg bg-slate-900 px-3 py-2 text-sm text-white shadow-lg"
          style={place ? { top: place.top, left: place.left } : { visibility: "hidden", top: 0, left: 0 }}
        >
          {online ? SIGN_IN_AGAIN : offlineMessage}
        </div>
      )}
    </>
  );
}
