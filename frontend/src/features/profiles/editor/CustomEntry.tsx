// Typing an entry the picker does not offer, and the chips of such entries.
import { X } from "lucide-react";
import { useState, type ReactNode } from "react";

export interface CustomEntryProps {
  title: string;
  placeholder: string;
  /** The entry for the list, or null when the text cannot be one. */
  parse: (text: string) => string | null;
  rejection: string;
  isListed: (entry: string) => boolean;
  onAdd: (entry: string) => void;
  chips: readonly string[];
  onRemove: (entry: string) => void;
  help?: { link: string; text: ReactNode };
}

export function CustomEntry({
  title,
  placeholder,
  parse,
  rejection,
  isListed,
  onAdd,
  chips,
  onRemove,
  help,
}: CustomEntryProps) {
  const [text, setText] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  const [helpOpen, setHelpOpen] = useState(false);

  const add = () => {
    const entry = parse(text);
    if (entry === null) setMessage(rejection);
    else if (isListed(entry)) setMessage(`${entry} ist schon in der Liste.`);
    else {
      onAdd(entry);
      setText("");
      setMessage(null);
    }
  };

  return (
    <div className="rounded-xl border border-slate-200 bg-white p-4">
      <h4 className="text-sm font-medium text-slate-800">{title}</h4>
      <div className="mt-2 flex gap-2">
        <input
          type="text"
          aria-label={title}
          value={text}
          placeholder={placeholder}
          aria-invalid={message !== null}
          onChange={(event) => {
            setText(event.target.value);
            setMessage(null);
          }}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              add();
            }
          }}
          className="min-w-0 flex-1 rounded-lg border border-slate-300 px-3 py-1.5 text-sm focus:border-indigo-500 focus:outline-none"
        />
        <button
          type="button"
          onClick={add}
          className="rounded-lg bg-slate-900 px-3 py-1.5 text-sm font-medium text-white hover:bg-slate-700"
        >
          Hinzufügen
        </button>
      </div>
      {message && (
        <p role="alert" className="mt-1.5 text-sm text-red-600">
          {message}
        </p>
      )}
      {help && (
        <div className="mt-2">
          <button
            type="button"
            aria-expanded={helpOpen}
            onClick={() => setHelpOpen(!helpOpen)}
            className="text-sm text-indigo-700 hover:underline"
          >
            {help.link}
          </button>
          {helpOpen && <p className="mt-1 text-sm text-slate-600">{help.text}</p>}
        </div>
      )}
      {chips.length > 0 && (
        <ul className="mt-3 flex flex-wrap gap-2">
          {chips.map((entry) => (
            <li
              key={entry}
              className="inline-flex max-w-full items-center gap-1 rounded-full bg-slate-100 py-1 pl-3 pr-1 text-sm text-slate-800"
            >
              <span className="break-all">{entry}</span>
              <button
                type="button"
                aria-label={`${entry} entfernen`}
                onClick={() => onRemove(entry)}
                className="rounded-full p-0.5 text-slate-500 hover:bg-slate-200 hover:text-slate-800"
              >
                <X aria-hidden="true" size={14} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
