// One planned lesson of the selected day: its time and length, class and teacher, the rules of its profile and
// what the student can still do about it.
import type { DetectedApp } from "../../domain/service";
import type { OccurrenceProfile, ScheduleOccurrence } from "../../domain/types";
import { groupAppsForDisplay, type DisplayAppGroup } from "../profiles/displayApps";
import { APP_NOUN, WEBSITE_NOUN, rulePhrase } from "../profiles/summaries";
import { countdownLabel, durationLabel, longDateLabel, spokenDurationLabel, timeLabel } from "./labels";

export type LessonStatus = "next" | "skipped" | "past" | "none";

export interface LessonEntryProps {
  occurrence: ScheduleOccurrence;
  status: LessonStatus;
  skipped: boolean;
  now: number;
  detectedApps: readonly DetectedApp[];
  onShowRules: (occurrence: ScheduleOccurrence, appGroups: DisplayAppGroup[]) => void;
  onSkip: (skip: boolean) => void;
}

const appCount = (groups: readonly DisplayAppGroup[]) => groups.reduce((sum, group) => sum + group.apps.length, 0);

function RuleChips({ profile, appGroups }: { profile: OccurrenceProfile | null; appGroups: DisplayAppGroup[] }) {
  const chip = "rounded-full bg-slate-100 px-2.5 py-0.5 text-xs font-medium text-slate-700";
  if (!profile) return <span className={chip}>Profil nicht verfügbar</span>;
  return (
    <>
      <span className={chip}>{rulePhrase({ mode: profile.appMode, count: appCount(appGroups) }, APP_NOUN)}</span>
      <span className={chip}>
        {rulePhrase({ mode: profile.webMode, count: profile.webDomains.length }, WEBSITE_NOUN)}
      </span>
    </>
  );
}

function StatusLabel({ status, start, now }: { status: LessonStatus; start: string; now: number }) {
  switch (status) {
    case "next":
      return <span className="text-sm font-semibold text-indigo-700">{countdownLabel(start, now)}</span>;
    case "skipped":
      return <span className="text-sm font-medium text-amber-700">Übersprungen</span>;
    case "past":
      return <span className="text-sm text-slate-400">Vergangen</span>;
    case "none":
      return null;
  }
}

export function LessonEntry({
  occurrence: o,
  status,
  skipped,
  now,
  detectedApps,
  onShowRules,
  onSkip,
}: LessonEntryProps) {
  const appGroups = o.profile ? groupAppsForDisplay(o.profile.appExceptions, detectedApps) : [];
  const startMs = Date.parse(o.scheduledStartAt);
  const canSkip = status !== "past" && startMs > now && o.autoJoinEnabled;
  const skipText = skipped ? "Doch teilnehmen" : "Überspringen";
  const past = status === "past";

  return (
    <li
      className={`flex items-center gap-4 rounded-2xl border border-slate-200 bg-white p-4 ${past ? "opacity-70" : ""}`}
    >
      <div className="w-28 shrink-0">
        <p className="font-semibold tabular-nums text-slate-900">
          {timeLabel(o.scheduledStartAt)}–{timeLabel(o.scheduledEndAt)}
        </p>
        <p className="text-sm text-slate-500">
          <span aria-hidden="true">{durationLabel(o.scheduledStartAt, o.scheduledEndAt)}</span>
          <span className="sr-only">{spokenDurationLabel(o.scheduledStartAt, o.scheduledEndAt)}</span>
        </p>
      </div>
      <div className="min-w-0 flex-1">
        <p className={`break-words font-semibold ${skipped ? "text-slate-500 line-through" : "text-slate-900"}`}>
          {o.className}
        </p>
        {o.teacherName && <p className="break-words text-sm text-slate-500">{o.teacherName}</p>}
        <button
          type="button"
          aria-label={`Regeln für ${o.className} anzeigen`}
          disabled={!o.profile}
          onClick={() => onShowRules(o, appGroups)}
          className="mt-2 inline-flex flex-wrap gap-1.5 rounded-lg p-0.5 enabled:hover:bg-slate-50 disabled:cursor-default"
        >
          <RuleChips profile={o.profile} appGroups={appGroups} />
        </button>
      </div>
      <div className="flex shrink-0 flex-col items-end gap-2">
        <StatusLabel status={status} start={o.scheduledStartAt} now={now} />
        {canSkip && (
          <button
            type="button"
            aria-label={`${skipText}: ${o.className} am ${longDateLabel(o.scheduledStartAt)}`}
            onClick={() => {
              if (Date.now() < startMs) onSkip(!skipped);
            }}
            className={`rounded-lg px-3 py-1.5 text-sm font-medium ${
              skipped ? "bg-indigo-600 text-white hover:bg-indigo-700" : "text-slate-700 hover:bg-slate-100"
            }`}
          >
            {skipText}
          </button>
        )}
      </div>
    </li>
  );
}
