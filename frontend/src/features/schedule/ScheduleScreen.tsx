// The week view "Zeitplan": a week from Monday to Sunday, one selected day, and that day's planned lessons.
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import type { DetectedApp } from "../../domain/service";
import type { ScheduleOccurrence } from "../../domain/types";
import { Spinner } from "../../ui/Spinner";
import type { DisplayAppGroup } from "../profiles/displayApps";
import { RulesOverviewDialog } from "../profiles/RulesOverviewDialog";
import { LastUpdatedLine } from "./LastUpdatedLine";
import { LessonEntry, type LessonStatus } from "./LessonEntry";
import { longDateLabel, monthYearLabel, shortDateLabel, timeLabel } from "./labels";
import { keyOfOccurrence } from "./occurrences";
import { useMinuteClock } from "./useMinuteClock";
import { WEEKDAY_LABELS, addDays, isSameDay, startOfDay, startOfWeek, weekDays, weekRange } from "./week";

export interface ScheduleScreenProps {
  occurrences: ScheduleOccurrence[];
  skippedKeys: Set<string>;
  loading: boolean;
  error: string | null;
  detectedApps: DetectedApp[];
  onRangeChange: (from: string, until: string) => void;
  onSkip: (key: string, skipped: boolean) => void;
}

interface ShownRules {
  occurrence: ScheduleOccurrence;
  appGroups: DisplayAppGroup[];
}

function statusOf(o: ScheduleOccurrence, skipped: boolean, nextKey: string | null, now: number): LessonStatus {
  if (Date.parse(o.scheduledEndAt) <= now) return "past";
  if (skipped) return "skipped";
  return keyOfOccurrence(o) === nextKey ? "next" : "none";
}

function WeekPicker({
  monday,
  selected,
  today,
  daysWithLessons,
  onSelect,
}: {
  monday: Date;
  selected: Date;
  today: Date;
  daysWithLessons: ReadonlySet<string>;
  onSelect: (day: Date) => void;
}) {
  const arrow = "rounded-lg p-2 text-slate-600 hover:bg-slate-100 hover:text-slate-900";
  return (
    <section aria-label="Woche wählen" className="rounded-2xl border border-slate-200 bg-white p-4">
      <div className="flex items-center justify-between">
        <p className="font-semibold text-slate-900">{monthYearLabel(monday)}</p>
        <div className="flex items-center gap-1">
          <button
            type="button"
            aria-label="Vorherige Woche"
            className={arrow}
            onClick={() => onSelect(addDays(selected, -7))}
          >
            <ChevronLeft aria-hidden="true" size={18} />
          </button>
          <button
            type="button"
            onClick={() => onSelect(today)}
            className="rounded-lg px-3 py-1.5 text-sm font-medium text-indigo-700 hover:bg-indigo-50"
          >
            Heute
          </button>
          <button
            type="button"
            aria-label="Nächste Woche"
            className={arrow}
            onClick={() => onSelect(addDays(selected, 7))}
          >
            <ChevronRight aria-hidden="true" size={18} />
          </button>
        </div>
      </div>
      <div className="mt-3 grid grid-cols-7 gap-1">
        {weekDays(monday).map((day, i) => {
          const isSelected = isSameDay(day, selected);
          const isToday = isSameDay(day, today);
          return (
            <button
              key={day.getTime()}
              type="button"
              aria-pressed={isSelected}
              aria-current={isToday ? "date" : undefined}
              aria-label={`${WEEKDAY_LABELS[i]} ${day.getDate()}`}
              onClick={() => onSelect(day)}
              className={`flex flex-col items-center rounded-xl py-2 text-sm ${
                isSelected
                  ? "bg-indigo-600 text-white"
                  : isToday
                    ? "bg-indigo-50 text-indigo-700 hover:bg-indigo-100"
                    : "text-slate-700 hover:bg-slate-100"
              }`}
            >
              <span className="text-xs font-medium">{WEEKDAY_LABELS[i]}</span>
              <span className="text-base font-semibold tabular-nums">{day.getDate()}</span>
              <span
                aria-hidden="true"
                data-testid={daysWithLessons.has(day.toDateString()) ? "lesson-dot" : undefined}
                className={`mt-0.5 h-1.5 w-1.5 rounded-full ${
                  daysWithLessons.has(day.toDateString())
                    ? isSelected
                      ? "bg-white"
                      : "bg-indigo-500"
                    : "bg-transparent"
                }`}
              />
            </button>
          );
        })}
      </div>
    </section>
  );
}

export function ScheduleScreen(props: ScheduleScreenProps) {
  const { occurrences, skippedKeys, loading, error, detectedApps } = props;
  const now = useMinuteClock();
  const today = startOfDay(new Date(now));
  const [selected, setSelected] = useState(today);
  const [shownRules, setShownRules] = useState<ShownRules | null>(null);
  const monday = startOfWeek(selected);
  const mondayTime = monday.getTime();

  // The handler may be a new function on every render; only a new week asks for lessons.
  const onRangeChange = useRef(props.onRangeChange);
  onRangeChange.current = props.onRangeChange;
  useEffect(() => {
    const { from, until } = weekRange(new Date(mondayTime));
    onRangeChange.current(from, until);
  }, [mondayTime]);

  const daysWithLessons = useMemo(
    () => new Set(occurrences.map((o) => new Date(o.scheduledStartAt).toDateString())),
    [occurrences],
  );
  const dayEntries = useMemo(
    () =>
      occurrences
        .filter((o) => isSameDay(new Date(o.scheduledStartAt), selected))
        .sort((a, b) =>
          a.scheduledStartAt < b.scheduledStartAt ? -1 : a.scheduledStartAt > b.scheduledStartAt ? 1 : 0,
        ),
    [occurrences, selected],
  );
  const nextKey = isSameDay(selected, today)
    ? (dayEntries
        .filter((o) => Date.parse(o.scheduledStartAt) > now && !skippedKeys.has(keyOfOccurrence(o)))
        .map(keyOfOccurrence)[0] ?? null)
    : null;

  const rules = shownRules?.occurrence;
  return (
    <div className="mx-auto w-full max-w-3xl pb-10">
      <header>
        <h1 className="text-2xl font-bold text-slate-900">Zeitplan</h1>
        <p className="mt-1 text-sm text-slate-500">Deine geplanten Fokus-Sessions im Überblick.</p>
      </header>

      <div className="mt-6">
        <WeekPicker
          monday={monday}
          selected={selected}
          today={today}
          daysWithLessons={daysWithLessons}
          onSelect={(day) => setSelected(startOfDay(day))}
        />
      </div>

      <section aria-labelledby="schedule-day-title" className="mt-6">
        <h2 id="schedule-day-title" className="text-lg font-semibold text-slate-900">
          {longDateLabel(selected)}
        </h2>
        <LastUpdatedLine now={now} />
        {error && (
          <div role="alert" className="mt-3 rounded-xl border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-800">
            {error}
          </div>
        )}
        {dayEntries.length === 0 ? (
          loading ? (
            <div className="flex justify-center py-12">
              <Spinner label="Zeitplan wird geladen" />
            </div>
          ) : (
            !error && <p className="py-12 text-center text-slate-500">Für diesen Tag sind keine Sessions geplant.</p>
          )
        ) : (
          <ul className="mt-3 space-y-3">
            {dayEntries.map((o) => {
              const key = keyOfOccurrence(o);
              const skipped = skippedKeys.has(key);
              return (
                <LessonEntry
                  key={key}
                  occurrence={o}
                  status={statusOf(o, skipped, nextKey, now)}
                  skipped={skipped}
                  now={now}
                  detectedApps={detectedApps}
                  onShowRules={(occurrence, appGroups) => setShownRules({ occurrence, appGroups })}
                  onSkip={(skip) => props.onSkip(key, skip)}
                />
              );
            })}
          </ul>
        )}
      </section>

      {shownRules && rules?.profile && (
        <RulesOverviewDialog
          profileName={rules.profile.name}
          description={rules.profile.description}
          context={`${rules.className} · ${shortDateLabel(rules.scheduledStartAt)} · ${timeLabel(
            rules.scheduledStartAt,
          )}–${timeLabel(rules.scheduledEndAt)}`}
          appMode={rules.profile.appMode}
          appGroups={shownRules.appGroups}
          webMode={rules.profile.webMode}
          websites={rules.profile.webDomains}
          onClose={() => setShownRules(null)}
        />
      )}
    </div>
  );
}
