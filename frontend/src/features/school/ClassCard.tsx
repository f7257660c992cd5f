// One class of the portal: its colour, the options menu with "Kurs verlassen", teacher and the auto-join switch.
import { EllipsisVertical, GraduationCap, LogOut } from "lucide-react";
import { useCallback, useRef, useState } from "react";
import type { JoinedClass } from "../../domain/types";
import { OnlineOnlyButton } from "../../ui/OnlineOnlyButton";
import { useDismissOutside } from "../../ui/useDismissOutside";
import { profileColor } from "../profiles/colors";
import { Switch } from "../settings/SettingsParts";
import { LEAVE_OFFLINE } from "./joinCode";

export interface ClassCardProps {
  cls: JoinedClass;
  autoJoin: boolean;
  onToggleAutoJoin: () => void;
  onLeave: () => void;
}

function OptionsMenu({ className, onLeave }: { className: string; onLeave: () => void }) {
  const [open, setOpen] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);

  const close = useCallback(() => setOpen(false), []);
  useDismissOutside(open, menuRef, close);

  return (
    <div ref={menuRef} className="relative">
      <button
        type="button"
        aria-label={`Optionen für ${className}`}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="rounded-lg p-1.5 text-slate-500 hover:bg-slate-100 hover:text-slate-800"
      >
        <EllipsisVertical aria-hidden="true" size={18} />
      </button>
      {open && (
        <div
          role="menu"
          className="absolute right-0 z-10 mt-1 w-44 rounded-xl border border-slate-200 bg-white py-1 shadow-lg"
        >
          <OnlineOnlyButton
            role="menuitem"
            offlineMessage={LEAVE_OFFLINE}
            onClick={() => {
              setOpen(false);
              onLeave();
            }}
            className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm text-red-700 hover:bg-red-50"
          >
            <LogOut aria-hidden="true" size={16} />
            Kurs verlassen
          </OnlineOnlyButton>
        </div>
      )}
    </div>
  );
}

export function ClassCard({ cls, autoJoin, onToggleAutoJoin, onLeave }: ClassCardProps) {
  const color = profileColor(cls.color);
  return (
    <li className="flex flex-col rounded-2xl border border-slate-200 bg-white p-4">
      <div className="flex items-start gap-3">
        <span
          aria-hidden="true"
          className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl"
          style={{ backgroundColor: color.soft, color: color.tint }}
        >
          <GraduationCap size={20} />
        </span>
        <div className="min-w-0 flex-1">
          <h3 title={cls.name} className="line-clamp-2 break-words font-semibold text-slate-900">
            {cls.name}
          </h3>
          {cls.teacher && <p className="truncate text-sm text-slate-500">{cls.teacher}</p>}
        </div>
        <OptionsMenu className={cls.name} onLeave={onLeave} />
      </div>
      <div className="mt-4 flex items-center justify-between gap-3 border-t border-slate-100 pt-3">
        <div>
          <p className="text-sm font-medium text-slate-800">Automatisch beitreten</p>
          <p className="text-xs text-slate-500">Nur geplante Lektionen</p>
        </div>
        <Switch label={`Automatisch beitreten für ${cls.name}`} checked={autoJoin} onChange={onToggleAutoJoin} />
      </div>
    </li>
  );
}
