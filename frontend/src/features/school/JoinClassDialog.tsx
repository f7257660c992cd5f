// "Kurs beitreten": six letter boxes over one hidden input; a complete code is sent at once.
import { CheckCircle2, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { CONNECTION_FAILED } from "../../auth/signInRoads";
import type { JoinOutcome } from "../../stores/slices/school";
import { OnlineOnlyButton } from "../../ui/OnlineOnlyButton";
import { canActOnline } from "../../ui/online";
import { Modal } from "../../ui/Modal";
import { JOIN_CODE_LENGTH, JOIN_OFFLINE, normalJoinCode } from "./joinCode";
import { ButtonSpinner } from "../../ui/ButtonSpinner";

export const CODE_UNKNOWN = "Diesen Code gibt es nicht. Prüf ihn und versuch es nochmal.";
const EXAMPLE_CODE = "KMBRTE";
export const CLOSE_AFTER_SUCCESS_MS = 1_500;

type JoinState = "idle" | "loading" | "success" | "refused" | "unreachable";

export interface JoinClassDialogProps {
  onJoin: (code: string) => Promise<JoinOutcome>;
  onClose: () => void;
}

function LetterBoxes({ code, focused, refused }: { code: string; focused: boolean; refused: boolean }) {
  const current = Math.min(code.length, JOIN_CODE_LENGTH - 1);
  return (
    <div aria-hidden="true" className={`flex justify-center gap-2 ${refused ? "animate-shake" : ""}`}>
      {Array.from({ length: JOIN_CODE_LENGTH }, (_, i) => {
        const border = refused
          ? "border-red-500 bg-red-50 text-red-700"
          : focused && i === current
            ? "border-indigo-600 ring-2 ring-indigo-200"
            : "border-slate-300";
        return (
          <span
            key={i}
            data-testid="code-box"
            className={`flex h-14 w-11 items-center justify-center rounded-xl border-2 bg-white text-2xl font-bold text-slate-900 ${border}`}
          >
            {code[i] ?? ""}
          </span>
        );
      })}
    </div>
  );
}

export function JoinClassDialog({ onJoin, onClose }: JoinClassDialogProps) {
  const [code, setCode] = useState("");
  const [state, setState] = useState<JoinState>("idle");
  const [focused, setFocused] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const running = useRef(false);
  const open = useRef(true);

  useEffect(() => {
    inputRef.current?.focus();
    return () => {
      open.current = false;
    };
  }, []);

  useEffect(() => {
    if (state !== "success") return;
    const timer = setTimeout(onClose, CLOSE_AFTER_SUCCESS_MS);
    return () => clearTimeout(timer);
  }, [state, onClose]);

  const submit = async (value: string) => {
    if (value.length !== JOIN_CODE_LENGTH || running.current || !canActOnline()) return;
    running.current = true;
    setState("loading");
    const outcome = await onJoin(value);
    running.current = false;
    if (!open.current) return;
    setState(outcome === "joined" ? "success" : outcome);
    if (outcome !== "joined") inputRef.current?.focus();
  };

  const change = (input: string) => {
    const next = normalJoinCode(input);
    setCode(next);
    if (state === "refused" || state === "unreachable") setState("idle");
    if (next.length === JOIN_CODE_LENGTH) void submit(next);
  };

  const loading = state === "loading";
  const hint = state === "refused" ? CODE_UNKNOWN : state === "unreachable" ? CONNECTION_FAILED : null;

  return (
    <Modal
      labelledBy="join-class-title"
      className="relative w-full max-w-md rounded-2xl bg-white p-6 shadow-xl"
      onDismiss={onClose}
      dismissable={!loading}
    >
      <button
        type="button"
        aria-label="Schliessen"
        onClick={onClose}
        className="absolute right-3 top-3 rounded-lg p-2 text-slate-500 hover:bg-slate-100 hover:text-slate-800"
      >
        <X aria-hidden="true" size={18} />
      </button>
      <h2 id="join-class-title" className="text-lg font-semibold text-slate-900">
        Kurs beitreten
      </h2>
      {state === "success" ? (
        <div role="status" className="flex flex-col items-center py-8 text-center">
          <CheckCircle2 aria-hidden="true" size={48} className="text-green-600" />
          <p className="mt-3 text-lg font-semibold text-slate-900">Erfolgreich beigetreten!</p>
          <p className="mt-1 text-sm text-slate-600">Du bist jetzt im Kurs eingeschrieben.</p>
        </div>
      ) : (
        <form
          onSubmit={(event) => {
            event.preventDefault();
            void submit(code);
          }}
        >
          <p className="mt-1 text-sm text-slate-600">Gib den Code ein, den du von deiner Lehrperson bekommen hast.</p>
          <div className="relative mt-6" onClick={() => inputRef.current?.focus()}>
            <LetterBoxes code={code} focused={focused} refused={state === "refused"} />
            <input
              ref={inputRef}
              aria-label="Kurs-Code"
              value={code}
              onChange={(event) => change(event.target.value)}
              onFocus={() => setFocused(true)}
              onBlur={() => setFocused(false)}
              readOnly={loading}
              autoComplete="off"
              autoCapitalize="characters"
              autoCorrect="off"
              spellCheck={false}
              className="absolute inset-0 h-full w-full cursor-text opacity-0"
            />
          </div>
          <p
            aria-live="polite"
            className={`mt-3 min-h-10 text-center text-sm ${hint ? "text-red-700" : "text-slate-500"}`}
          >
            {hint ?? `6 Buchstaben, zum Beispiel ${EXAMPLE_CODE}`}
          </p>
          <OnlineOnlyButton
            type="submit"
            offlineMessage={JOIN_OFFLINE}
            disabled={code.length !== JOIN_CODE_LENGTH || loading}
            aria-busy={loading}
            onClick={() => {}}
            className="mt-4 inline-flex w-full items-center justify-center gap-2 rounded-xl bg-indigo-600 px-4 py-2.5 font-semibold text-white hover:bg-indigo-700 disabled:opacity-60"
          >
            {loading && <ButtonSpinner />}
            {loading ? "Einen Moment" : "Beitreten"}
          </OnlineOnlyButton>
        </form>
      )}
    </Modal>
  );
}
