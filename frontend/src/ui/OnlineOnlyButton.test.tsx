import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useAuthStore } from "../stores/authStore";
import { connectivity } from "../backend/client";
import { OnlineOnlyButton } from "./OnlineOnlyButton";

const OFFLINE = "Verbinde dich mit dem Internet, um einem Kurs beizutreten.";

function setOnline(online: boolean) {
  act(() => (online ? connectivity().markSuccess() : connectivity().markFailure()));
}

beforeEach(() => {
  vi.stubGlobal(
    "fetch",
    vi.fn(() => new Promise(() => {})),
  );
  useAuthStore.setState({ session: { access_token: "t", user: { id: "u1" } } as never });
  connectivity().markSuccess();
});

function renderButton(onClick = vi.fn(), disabled = false) {
  const view = render(
    <div>
      <OnlineOnlyButton offlineMessage={OFFLINE} onClick={onClick} disabled={disabled}>
        Beitreten
      </OnlineOnlyButton>
      <button type="button">Anderswo</button>
    </div>,
  );
  return { view, onClick, button: screen.getByRole("button", { name: "Beitreten" }) };
}

describe("OnlineOnlyButton", () => {
  it("acts while online with a session", () => {
    const { onClick, button } = renderButton();
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("offline it says why instead of acting, tied to the button", () => {
    const { onClick, button } = renderButton();
    setOnline(false);
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
    const note = screen.getByRole("status");
    expect(note).toHaveTextContent(OFFLINE);
    expect(button).toHaveAttribute("aria-describedby", note.id);
    fireEvent.click(button);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("online without a session asks to sign in again", () => {
    useAuthStore.setState({ session: null });
    const { button } = renderButton();
    fireEvent.click(button);
    expect(screen.getByRole("status")).toHaveTextContent("Melde dich erneut an, um fortzufahren.");
  });

  it("closes on Escape (focus back on the button), on a press outside, and when acting becomes possible", () => {
    const { button } = renderButton();
    setOnline(false);
    fireEvent.click(button);
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    expect(screen.queryByRole("status")).toBeNull();
    expect(document.activeElement).toBe(button);

    fireEvent.click(button);
    fireEvent.pointerDown(screen.getByRole("button", { name: "Anderswo" }));
    expect(screen.queryByRole("status")).toBeNull();

    fireEvent.click(button);
    setOnline(true);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("closes when the button becomes disabled", () => {
    const onClick = vi.fn();
    const { view, button } = renderButton(onClick);
    setOnline(false);
    fireEvent.click(button);
    view.rerender(
      <div>
        <OnlineOnlyButton offlineMessage={OFFLINE} onClick={onClick} disabled>
          Beitreten
        </OnlineOnlyButton>
      </div>,
    );
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("stands above the button when there is room, else below, 12 px from the window's sides", () => {
    const { button } = renderButton();
    const rect = (top: number, left: number, width: number, height: number) =>
      ({
        top,
        left,
        width,
        height,
        bottom: top + height,
        right: left + width,
        x: left,
        y: top,
        toJSON() {},
      }) as DOMRect;
    vi.spyOn(button, "getBoundingClientRect").mockReturnValue(rect(300, 5, 40, 30));
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(rect(0, 0, 200, 50));
    setOnline(false);
    fireEvent.click(button);
    const note = screen.getByRole("status");
    expect(note.style.top).toBe(`${300 - 50 - 10}px`);
    expect(note.style.left).toBe("12px");
    vi.mocked(button.getBoundingClientRect).mockReturnValue(rect(40, 600, 40, 30));
    fireEvent(window, new Event("resize"));
    expect(note.style.top).toBe(`${40 + 30 + 10}px`);
    expect(note.style.left).toBe(`${600 + 20 - 100}px`);
  });
});
