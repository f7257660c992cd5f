// Six boxes for the mailed code: typing, the browser's one-time-code autofill, paste, Backspace and arrows.
import { useEffect, useRef, type ClipboardEvent, type KeyboardEvent } from "react";

export const CODE_LENGTH = 6;

const digitsOf = (text: string) => text.replace(/\D/g, "");

/** Writes the digits one by one from position `at` on; returns the new value and the position after the last one. */
export function writeDigits(value: string, at: number, digits: string): { value: string; next: number } {
  const chars = value.slice(0, CODE_LENGTH).split("");
  let position = at;
  for (const digit of digits) {
    if (position >= CODE_LENGTH) break;
    if (position < chars.length) {
      chars[position] = digit;
    } else {
      chars.push(digit);
      position = chars.length - 1;
    }
    position += 1;
  }
  return { value: chars.join("").slice(0, CODE_LENGTH), next: position };
}

export interface CodeInputProps {
  value: string;
  onChange: (value: string) => void;
  onComplete: (value: string) => void;
  disabled?: boolean;
  focusFirst?: boolean;
}

export function CodeInput({ value, onChange, onComplete, disabled = false, focusFirst = false }: CodeInputProps) {
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  const shown = useRef(false);

  const focus = (index: number) => boxes.current[Math.max(0, Math.min(index, CODE_LENGTH - 1))]?.focus();

  const report = (next: string) => {
    onChange(next);
    if (next.length === CODE_LENGTH) onComplete(next);
  };

  useEffect(() => {
    if (focusFirst) focus(0);
  }, [focusFirst]);

  // An emptied code (a wrong one) starts again in the first box, as soon as the boxes can take the focus.
  const refocus = useRef(false);
  useEffect(() => {
    if (shown.current && value === "") refocus.current = true;
    shown.current = true;
  }, [value]);
  useEffect(() => {
    if (!refocus.current || disabled) return;
    refocus.current = false;
    focus(0);
  }, [value, disabled]);

  const typed = (index: number, raw: string) => {
    const old = value[index] ?? "";
    let digits = digitsOf(raw);
    // A digit typed beside the one the box held replaces it.
    if (old !== "" && digits.length === 2 && digits.includes(old))
      digits = digits.startsWith(old) ? digits.slice(1) : digits.slice(0, 1);
    if (digits === "") return;
    const { value: next, next: after } = writeDigits(value, index, digits);
    report(next);
    focus(after);
  };

  const keyDown = (index: number, event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Backspace") {
      event.preventDefault();
      if (index < value.length) {
        onChange(value.slice(0, index) + value.slice(index + 1));
      } else if (index > 0) {
        onChange(value.slice(0, index - 1) + value.slice(index));
        focus(index - 1);
      }
    } else if (event.key === "ArrowLeft") {
      event.preventDefault();
      focus(index - 1);
    } else if (event.key === "ArrowRight") {
      event.preventDefault();
      focus(index + 1);
    }
  };

  const pasted = (event: ClipboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    const next = digitsOf(event.clipboardData.getData("text")).slice(0, CODE_LENGTH);
    report(next);
    focus(next.length);
  };

  return (
    <div className="flex justify-between gap-2">
      {Array.from({ length: CODE_LENGTH }, (_, index) => (
        <input
          key={index}
          ref={(element) => {
            boxes.current[index] = element;
          }}
          type="text"
          inputMode="numeric"
          autoComplete={index === 0 ? "one-time-code" : "off"}
          aria-label={`Ziffer ${index + 1}`}
          value={value[index] ?? ""}
          disabled={disabled}
          onFocus={(event) => event.currentTarget.select()}
          onChange={(event) => typed(index, event.currentTarget.value)}
          onKeyDown={(event) => keyDown(index, event)}
          onPaste={pasted}
          className="h-14 w-12 rounded-xl border border-slate-300 text-center text-2xl font-semibold text-slate-900 outline-none focus:border-indigo-500 focus:ring-2 focus:ring-indigo-200 disabled:bg-slate-100"
        />
      ))}
    </div>
  );
}
