// "Fokuszeit": quick choices and a wheel of 5 to 240 minutes; every choice takes effect at once.
import { useEffect, useRef } from "react";
import { Modal } from "../../ui/Modal";
import { QUICK_DURATIONS, WHEEL_DURATIONS, pickerSubtitle, quickLabel, wheelLabel } from "./durationLabels";

export const WHEEL_ROW_PX = 44;
export const WHEEL_SETTLE_MS = 90;
const VISIBLE_ROWS = 5;
const PAD_ROWS = Math.floor(VISIBLE_ROWS / 2);

/** The wheel's value for a scroll offset: the row nearest the middle, within the list. */
export function wheelIndexAt(scrollTop: number): number {
  return Math.min(Math.max(Math.round(scrollTop / WHEEL_ROW_PX), 0), WHEEL_DURATIONS.length - 1);
}

function Wheel({ value, accent, onChange }: { value: number; accent: string; onChange: (minutes: number) => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const fromWheel = useRef(false);
  const settle = useRef<ReturnType<typeof setTimeout> | null>(null);
  const index = WHEEL_DURATIONS.indexOf(value);

  useEffect(() => {
    const wheel = ref.current;
    if (!wheel || index < 0) return;
    // A value the wheel itself chose is already where the wheel stands.
    if (fromWheel.current) {
      fromWheel.current = false;
      return;
    }
    const top = index * WHEEL_ROW_PX;
    if (Math.abs(wheel.scrollTop - top) < 1) return;
    if (typeof wheel.scrollTo === "function") wheel.scrollTo({ top, behavior: "smooth" });
    else wheel.scrollTop = top;
  }, [index]);

  useEffect(
    () => () => {
      if (settle.current !== null) clearTimeout(settle.current);
    },
    [],
  );

  const onScroll = () => {
    if (settle.current !== null) clearTimeout(settle.current);
    settle.current = setTimeout(() => {
      settle.current = null;
      const wheel = ref.current;
      if (!wheel) return;
      const minutes = WHEEL_DURATIONS[wheelIndexAt(wheel.scrollTop)];
      if (minutes !== value) {
        fromWheel.current = true;
        onChange(minutes);
      }
    }, WHEEL_SETTLE_MS);
  };

  return (
    <div className="relative mt-5" style={{ height: WHEEL_ROW_PX * VISIBLE_ROWS }}>
      <div
        aria-hidden="true"
        className="pointer-events-none absolute inset-x-0 rounded-xl"
        style={{ top: WHEEL_ROW_PX * PAD_ROWS, height: WHEEL_ROW_PX, backgroundColor: `${accent}14` }}
      />
      <div
        ref={ref}
        data-testid="duration-wheel"
        role="listbox"
        aria-label="Dauer in Minuten"
        onScroll={onScroll}
        className="relative h-full snap-y snap-mandatory overflow-y-auto [scrollbar-width:none]"
      >
        <div style={{ height: WHEEL_ROW_PX * PAD_ROWS }} />
        {WHEEL_DURATIONS.map((minutes, i) => {
          const distance = index < 0 ? 3 : Math.min(Math.abs(i - index), 3);
          return (
            <div
              key={minutes}
              role="option"
              aria-selected={i === index}
              className="flex snap-center items-center justify-center font-semibold tabular-nums transition-all"
              style={{
                height: WHEEL_ROW_PX,
                fontSize: 22 - distance * 3,
                opacity: 1 - distance * 0.25,
                color: i === index ? accent : undefined,
              }}
            >
              {wheelLabel(minutes)}
            </div>
          );
        })}
        <div style={{ height: WHEEL_ROW_PX * PAD_ROWS }} />
      </div>
    </div>
  );
}

export function DurationPicker(props: {
  value: number;
  accent: string;
  onChange: (minutes: number) => void;
  onClose: () => void;
}) {
  const { value, accent, onChange, onClose } = props;
  return (
    <Modal
      labelledBy="duration-picker-title"
      className="w-full max-w-sm rounded-2xl bg-white p-6 shadow-xl"
      onDismiss={onClose}
    >
      <h2 id="duration-picker-title" className="text-center text-lg font-semibold text-slate-900">
        Fokuszeit
      </h2>
      <p className="mt-1 text-center text-sm text-slate-500">{pickerSubtitle(value)}</p>
      <div className="mt-5 grid grid-cols-3 gap-2">
        {QUICK_DURATIONS.map((minutes) => {
          const current = minutes === value;
          return (
            <button
              key={minutes}
              type="button"
              aria-pressed={current}
              onClick={() => onChange(minutes)}
              className="rounded-xl border-2 px-3 py-2 text-sm font-semibold"
              style={
                current
                  ? { borderColor: accent, backgroundColor: `${accent}1f`, color: accent }
                  : { borderColor: "#e2e8f0", color: "#334155" }
              }
            >
              {quickLabel(minutes)}
            </button>
          );
        })}
      </div>
      <Wheel value={value} accent={accent} onChange={onChange} />
      <button
        type="button"
        onClick={onClose}
        className="mt-5 w-full rounded-xl py-2.5 font-semibold text-white"
        style={{ backgroundColor: accent }}
      >
        Fertig
      </button>
    </Modal>
  );
}
