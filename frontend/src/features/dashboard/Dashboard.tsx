// The first tab: greeting, the profiles, the session length and the start of a self-started session.
import { ChevronRight, X } from "lucide-react";
import { useMemo, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../../stores/appStore";
import { profileColor } from "../profiles/colors";
import { groupAppsForDisplay } from "../profiles/displayApps";
import { currentWebList } from "../profiles/profileRecords";
import { ProfileCards } from "../profiles/ProfileCards";
import { RulesOverviewDialog } from "../profiles/RulesOverviewDialog";
import { APP_NOUN, WEBSITE_NOUN, rulePhrase } from "../profiles/summaries";
import { DurationPicker } from "./DurationPicker";
import { durationParts, greeting } from "./durationLabels";

const NO_SELECTION_ACCENT = "#0b57d0";

function DurationDisplay({ minutes, accent, onClick }: { minutes: number; accent: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="mx-auto mt-4 block rounded-2xl px-6 py-3 text-center hover:bg-slate-50"
    >
      <span
        data-testid="duration-display"
        className="flex items-baseline justify-center gap-2"
        style={{ color: accent }}
      >
        {durationParts(minutes).map(({ value, unit }) => (
          <span key={unit}>
            <span className="text-5xl font-bold tabular-nums">{value}</span>
            <span className="ml-1 text-xl font-semibold">{unit}</span>
          </span>
        ))}
      </span>
      <span className="mt-1 block text-xs text-slate-500">Zum Einstellen klicken</span>
    </button>
  );
}

export function Dashboard({ onChooseLockType }: { onChooseLockType: () => void }) {
  const s = useAppStore(
    useShallow((st) => ({
      profiles: st.profiles,
      activeProfileId: st.activeProfileId,
      detectedApps: st.detectedApps,
      timerDuration: st.timerDuration,
      sessionStartError: st.sessionStartError,
      setTimerDuration: st.setTimerDuration,
      clearSessionStartError: st.clearSessionStartError,
    })),
  );
  const [pickerOpen, setPickerOpen] = useState(false);
  const [rulesOpen, setRulesOpen] = useState(false);
  const profile = s.profiles.find((p) => p.id === s.activeProfileId) ?? null;
  const accent = profile ? profileColor(profile.color).tint : NO_SELECTION_ACCENT;
  const appGroups = useMemo(
    () => (profile ? groupAppsForDisplay(profile.appExceptions, s.detectedApps) : []),
    [profile, s.detectedApps],
  );
  const websites = profile ? currentWebList(profile) : [];
  const appCount = appGroups.reduce((sum, group) => sum + group.apps.length, 0);

  return (
    <div className="mx-auto max-w-3xl">
      <h1 className="text-2xl font-bold text-slate-900">{greeting(new Date().getHours())}</h1>
      <p className="mt-1 text-slate-600">Wähle ein Profil und starte deinen Fokus.</p>

      <div className="mt-6">
        <ProfileCards />
      </div>

      <section aria-labelledby="session-card-title" className="mt-6 rounded-2xl border border-slate-200 bg-white p-6">
        <h2 id="session-card-title" className="text-center font-semibold text-slate-900">
          Wie lange möchtest du fokussieren?
        </h2>
        <DurationDisplay minutes={s.timerDuration} accent={accent} onClick={() => setPickerOpen(true)} />
        <button
          type="button"
          disabled={profile === null}
          onClick={onChooseLockType}
          className="mt-4 w-full rounded-xl py-3 text-lg font-semibold text-white disabled:cursor-not-allowed disabled:opacity-40"
          style={{ backgroundColor: accent }}
        >
          Session Starten
        </button>
        {s.sessionStartError && (
          <div
            role="alert"
            className="mt-3 flex items-start gap-3 rounded-xl border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-800"
          >
            <span className="flex-1">{s.sessionStartError}</span>
            <button
              type="button"
              aria-label="Schliessen"
              title="Schliessen"
              onClick={s.clearSessionStartError}
              className="rounded p-0.5 text-red-700 hover:bg-red-100"
            >
              <X aria-hidden="true" size={16} />
            </button>
          </div>
        )}
      </section>

      {profile && (
        <button
          type="button"
          aria-label="Regeln des Profils anzeigen"
          onClick={() => setRulesOpen(true)}
          className="mx-auto mt-3 flex items-center gap-1 rounded-lg px-3 py-1.5 text-sm text-slate-600 hover:bg-slate-100"
        >
          {rulePhrase({ mode: profile.appMode, count: appCount }, APP_NOUN)} ·{" "}
          {rulePhrase({ mode: profile.webMode, count: websites.length }, WEBSITE_NOUN)}
          <ChevronRight aria-hidden="true" size={14} />
        </button>
      )}

      {pickerOpen && (
        <DurationPicker
          value={s.timerDuration}
          accent={accent}
          onChange={s.setTimerDuration}
          onClose={() => setPickerOpen(false)}
        />
      )}
      {rulesOpen && profile && (
        <RulesOverviewDialog
          profileName={profile.name}
          description={profile.description}
          appMode={profile.appMode}
          appGroups={appGroups}
          webMode={profile.webMode}
          websites={websites}
          onClose={() => setRulesOpen(false)}
        />
      )}
    </div>
  );
}
