// Closes a popover on a mouse press outside `rootRef` or on Escape, while it is open.
import { useEffect, type RefObject } from "react";

export function useDismissOutside(
  open: boolean,
  rootRef: RefObject<HTMLElement | null>,
  close: (how: "outside" | "escape") => void,
): void {
  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      if (!(event.target instanceof Node) || !rootRef.current?.contains(event.target)) close("outside");
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close("escape");
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [open, rootRef, close]);
}
