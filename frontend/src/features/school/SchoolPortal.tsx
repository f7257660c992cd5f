// The tab "Schulportal": the student's classes, joining one by the teacher's code, leaving one and auto-join.
import { Plus } from "lucide-react";
import { useCallback, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import type { JoinedClass } from "../../domain/types";
import { useAppStore } from "../../stores/appStore";
import { OnlineOnlyButton } from "../../ui/OnlineOnlyButton";
import { LastUpdatedLine } from "../schedule/LastUpdatedLine";
import { autoJoinOn } from "../schedule/occurrences";
import { useMinuteClock } from "../schedule/useMinuteClock";
import { ClassCard } from "./ClassCard";
import { JoinClassDialog } from "./JoinClassDialog";
import { JOIN_OFFLINE } from "./joinCode";
import { LeaveClassDialog } from "./LeaveClassDialog";

function JoinButton({ label, onClick, big = false }: { label: string; onClick: () => void; big?: boolean }) {
  return (
    <OnlineOnlyButton
      offlineMessage={JOIN_OFFLINE}
      onClick={onClick}
      className={`inline-flex items-center gap-1.5 rounded-xl font-semibold ${
        big
          ? "bg-indigo-600 px-5 py-2.5 text-white hover:bg-indigo-700"
          : "px-3 py-1.5 text-sm text-indigo-700 hover:bg-indigo-50"
      }`}
    >
      <Plus aria-hidden="true" size={big ? 18 : 16} />
      {label}
    </OnlineOnlyButton>
  );
}

export function SchoolPortal() {
  const s = useAppStore(
    useShallow((st) => ({
      joinedClasses: st.joinedClasses,
      classAutoJoin: st.classAutoJoin,
      joinClassByCode: st.joinClassByCode,
      leaveClass: st.leaveClass,
      setClassAutoJoin: st.setClassAutoJoin,
    })),
  );
  const now = useMinuteClock();
  const [joining, setJoining] = useState(false);
  const [leaving, setLeaving] = useState<JoinedClass | null>(null);
  const closeJoin = useCallback(() => setJoining(false), []);
  const closeLeave = useCallback(() => setLeaving(null), []);

  return (
    <div className="mx-auto w-full max-w-3xl pb-10">
      <header>
        <h1 className="text-2xl font-bold text-slate-900">Schulportal</h1>
        <p className="mt-1 text-sm text-slate-500">Deine Kurse und Lehrpersonen.</p>
        <LastUpdatedLine now={now} />
      </header>

      {s.joinedClasses.length === 0 ? (
        <div className="mt-10 flex flex-col items-center rounded-2xl border border-dashed border-slate-300 bg-white px-6 py-12 text-center">
          <p className="text-lg font-semibold text-slate-900">Noch keine Kurse</p>
          <p className="mt-1 max-w-sm text-sm text-slate-500">
            Tritt einem Kurs bei, indem du den Code deiner Lehrperson eingibst.
          </p>
          <div className="mt-6">
            <JoinButton big label="Kurs beitreten" onClick={() => setJoining(true)} />
          </div>
        </div>
      ) : (
        <section aria-labelledby="classes-title" className="mt-6">
          <div className="flex items-center justify-between">
            <h2 id="classes-title" className="text-lg font-semibold text-slate-900">
              Deine Kurse
            </h2>
            <JoinButton label="Beitreten" onClick={() => setJoining(true)} />
          </div>
          <ul className="mt-3 grid grid-cols-2 gap-3">
            {s.joinedClasses.map((cls) => (
              <ClassCard
                key={cls.id}
                cls={cls}
                autoJoin={autoJoinOn(s.classAutoJoin, cls.id)}
                onToggleAutoJoin={() => void s.setClassAutoJoin(cls.id, s.classAutoJoin[cls.id] === false)}
                onLeave={() => setLeaving(cls)}
              />
            ))}
          </ul>
        </section>
      )}

      {joining && <JoinClassDialog onJoin={s.joinClassByCode} onClose={closeJoin} />}
      {leaving && (
        <LeaveClassDialog className={leaving.name} onLeave={() => s.leaveClass(leaving.id)} onClose={closeLeave} />
      )}
    </div>
  );
}
