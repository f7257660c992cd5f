import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { CodeInput } from "./CodeInput";

const box = (n: number) => screen.getByLabelText(`Ziffer ${n}`) as HTMLInputElement;
const value = () => [1, 2, 3, 4, 5, 6].map((n) => box(n).value).join("");

function Harness({ initial, onComplete }: { initial: string; onComplete: (code: string) => void }) {
  const [code, setCode] = useState(initial);
  return <CodeInput value={code} onChange={setCode} onComplete={onComplete} focusFirst />;
}

// Each acts in a box that has the focus, as a person's typing does.
const inBox = (n: number) => (box(n).focus(), box(n));
const type = (n: number, text: string) => fireEvent.change(inBox(n), { target: { value: text } });
const key = (n: number, name: string) => fireEvent.keyDown(inBox(n), { key: name });
const paste = (n: number, text: string) => fireEvent.paste(inBox(n), { clipboardData: { getData: () => text } });

describe("CodeInput", () => {
  it.each([
    ["autofill of six digits into the first box", "", () => type(1, "123456"), "123456", true, 6],
    ["typing a digit after the others", "12", () => type(3, "3"), "123", false, 4],
    ["a digit typed beside the one a box holds replaces it", "123", () => type(2, "25"), "153", false, 3],
    ["typing into a later box writes at the end", "12", () => type(5, "7"), "127", false, 4],
    ["non-digits are dropped", "", () => type(1, "a1b"), "1", false, 2],
    ["pasting takes the digits as the whole code", "9", () => paste(3, "12 34-56"), "123456", true, 6],
    ["pasting a short text", "98765", () => paste(1, "4a2"), "42", false, 3],
    ["pasting more than six digits keeps six", "", () => paste(1, "1234567890"), "123456", true, 6],
    ["Backspace in box 3 of 12345", "12345", () => key(3, "Backspace"), "1245", false, 3],
    ["Backspace in an empty box removes the digit before it", "12", () => key(3, "Backspace"), "1", false, 2],
    ["Backspace in the empty first box", "", () => key(1, "Backspace"), "", false, 1],
    ["Arrow Left stops at the first box", "123", () => key(1, "ArrowLeft"), "123", false, 1],
    ["Arrow Right stops at the last box", "123", () => key(6, "ArrowRight"), "123", false, 6],
    ["Arrow Right moves one box", "123", () => key(2, "ArrowRight"), "123", false, 3],
    ["Arrow Left moves one box", "123", () => key(4, "ArrowLeft"), "123", false, 3],
  ])("%s", (_name, initial, act, expected, completes, focused) => {
    const onComplete = vi.fn();
    render(<Harness initial={initial} onComplete={onComplete} />);
    expect(document.activeElement).toBe(box(1));
    act();
    expect(value()).toBe(expected);
    expect(document.activeElement).toBe(box(focused));
    if (completes) expect(onComplete).toHaveBeenCalledWith(expected);
    else expect(onComplete).not.toHaveBeenCalled();
  });

  it("labels every box, offers the one-time-code autofill on the first only and selects a box's digit on focus", () => {
    render(<Harness initial="123" onComplete={vi.fn()} />);
    expect(box(1)).toHaveAttribute("autocomplete", "one-time-code");
    for (const n of [2, 3, 4, 5, 6]) expect(box(n)).toHaveAttribute("autocomplete", "off");
    for (const n of [1, 2, 3, 4, 5, 6]) expect(box(n)).toHaveAttribute("inputmode", "numeric");
    box(2).focus();
    expect([box(2).selectionStart, box(2).selectionEnd]).toEqual([0, 1]);
  });

  it("an emptied code puts the focus back into the first box once the boxes are enabled again", () => {
    const props = { onChange: vi.fn(), onComplete: vi.fn() };
    const view = render(<CodeInput value="123456" disabled={false} {...props} />);
    box(4).focus();
    view.rerender(<CodeInput value="" disabled {...props} />);
    expect(document.activeElement).not.toBe(box(1));
    view.rerender(<CodeInput value="" disabled={false} {...props} />);
    expect(document.activeElement).toBe(box(1));
  });
});
