// Everything a running session shows: the time left, what it allows, notices, and the way out its lock allows.
import { Ban, ChevronRight, GraduationCap, Lock, ShieldAlert } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import type { LockType, Mode } from "../../domain/types";
import { listenUntilReleased } from "../../native/native";
import { useAppStore } from "../../stores/appStore";
import { useRedrawAt } from "../../ui/useRedrawAt";
import { lockTypeChoice } from "../dashboard/lockTypes";
import { exeDisplayName, groupAppsForDisplay } from "../profiles/displayApps";
import { RulesOverviewDialog } from "../profiles/RulesOverviewDialog";
import { rulesSummary } from "../profiles/summaries";
import { joinNamesGerman, needsSetupRelease } from "../protection/readiness";
import { PrivacyLine, PrivacyNote } from "./PrivacyNote";
import { privacyNoteStartsOpen } from "./privacyCounter";
import { LockCountdown } from "./LockCountdown";
import { useBlockedAppNotice } from "./useBlockedAppNotice";

export interface LockScreenProps {
  totalSeconds: number;
  lockType: LockType;
  profileName: string | null;
  appMode: Mode;
  apps: string[];
  webMode: Mode;
  websites: string[];
  classSession: { sessionId: string; className: string; teacherName: string | null } | null;
  onEndSession: () => void;
}

export function blockedAppText(name: string, appMode: Mode): string {
  return appMode === "blocklist"
    ? `${name} ist in dieser Session blockiert.`
    : `${name} ist in dieser Session nicht erlaubt.`;
}

export function gatedBrowsersText(names: readonly string[]): string {
  return `${joinNamesGerman(names)} ${names.length === 1 ? "ist" : "sind"} gesperrt`;
}

function Badge({ lockType, classSession }: Pick<LockScreenProps, "lockType" | "classSession">) {
  if (classSession) {
    const teacher = classSession.teacherName?.trim() || "deiner Lehrperson";
    return (
      <span className="inline-flex items-center gap-2 rounded-full bg-white/10 px-4 py-1.5 text-sm font-medium">
        <GraduationCap aria-hidden="true" size={16} />
        Von {teacher} gestartet
      </span>
    );
  }
  const { label, Icon } = lockTypeChoice(lockType);
  return (
    <span className="inline-flex items-center gap-2 rounded-full bg-white/10 px-4 py-1.5 text-sm font-medium">
      <Icon aria-hidden="true" size={16} />
      {label}
    </span>
  );
}

function EndButton({ lockType, onEndSession }: Pick<LockScreenProps, "lockType" | "onEndSession">) {
  const base = "mt-2 inline-flex items-center gap-2 rounded-full px-6 py-3 font-semibold";
  if (lockType === "frozen") {
    return (
      <button type="button" disabled className={`${base} cursor-not-allowed bg-white/5 text-white/40`}>
        <Lock aria-hidden="true" size={16} />
        Gesperrt bis Timer abläuft
      </button>
    );
  }
  return (
    <button type="button" onClick={onEndSession} className={`${base} bg-white/10 text-white hover:bg-white/20`}>
      {lockType === "text" ? "Entsperren (Tipp-Challenge)" : "Session beenden"}
    </button>
  );
}

export function LockScreen(props: LockScreenProps) {
  const { totalSeconds, lockType, profileName, appMode, apps, webMode, websites, classSession } = props;
  const s = useAppStore(
    useShallow((st) => ({
      detectedApps: st.detectedApps,
      browsers: st.protectionHealth.browsers,
      openExtSetup: st.openExtSetup,
    })),
  );
  const [rulesOpen, setRulesOpen] = useState(false);
  // Decided once per showing of the screen: a class session's first three showings count.
  const [privacyOpen, setPrivacyOpen] = useState(() =>
    classSession ? privacyNoteStartsOpen(classSession.className, classSession.sessionId) : false,
  );
  const blockedExe = useBlockedAppNotice();

  useEffect(
    () => listenUntilReleased("ext-gate-changed", () => void useAppStore.getState().checkProtectionHealth()),
    [],
  );

  const appGroups = useMemo(() => groupAppsForDisplay(apps, s.detectedApps), [apps, s.detectedApps]);
  const appCount = appGroups.reduce((sum, group) => sum + group.apps.length, 0);
  const gated = s.browsers.filter((b) => needsSetupRelease(b)).map((b) => b.name);
  // A release that runs out drops from the notice on time.
  useRedrawAt(s.browsers.flatMap((b) => (b.releasedUntil === null ? [] : [b.releasedUntil])));
  const summary = rulesSummary({ mode: appMode, count: appCount }, { mode: webMode, count: websites.length });

  return (
    <main
      data-testid="lock-screen"
      className="flex h-full flex-col items-center overflow-y-auto bg-gradient-to-b from-slate-900 via-slate-950 to-indigo-950 p-6 text-white"
    >
      {blockedExe !== null && (
        <div
          role="status"
          className="fixed left-1/2 top-6 z-10 flex -translate-x-1/2 items-center gap-3 rounded-2xl bg-rose-500/90 px-5 py-3 shadow-lg"
        >
          <Ban aria-hidden="true" size={20} />
          <div>
            <p className="font-semibold">App blockiert</p>
            <p className="text-sm text-white/90">
              {blockedAppText(exeDisplayName(blockedExe, s.detectedApps), appMode)}
            </p>
          </div>
        </div>
      )}

      {/* The session itself in one column; the notices beside it, so that every control fits the smallest window
          (800 x 640) without scrolling. Taller content still scrolls from its top instead of being cut off. */}
      <div className="my-auto flex w-full max-w-5xl items-center justify-center gap-8">
        <div className="flex shrink-0 flex-col items-center gap-4">
          <Badge lockType={lockType} classSession={classSession} />

          <LockCountdown totalSeconds={totalSeconds} />

          <button
            type="button"
            onClick={() => setRulesOpen(true)}
            className="inline-flex items-center gap-1 rounded-lg px-3 py-1.5 text-sm text-white/70 hover:bg-white/10"
          >
            {summary} · <span className="font-semibold text-white">anzeigen</span>
            <ChevronRight aria-hidden="true" size={14} />
          </button>

          {classSession && !privacyOpen && (
            <PrivacyLine teacherName={classSession.teacherName} onOpen={() => setPrivacyOpen(true)} />
          )}

          <EndButton lockType={lockType} onEndSession={props.onEndSession} />
        </div>

        {(gated.length > 0 || (classSession && privacyOpen)) && (
          <div className="flex min-w-0 max-w-md flex-1 flex-col gap-4">
            {gated.length > 0 && (
              <div className="flex items-start gap-3 rounded-2xl border border-amber-300/30 bg-amber-400/10 px-5 py-4">
                <ShieldAlert aria-hidden="true" size={20} className="mt-0.5 shrink-0 text-amber-300" />
                <div className="flex-1">
                  <p className="font-semibold">{gatedBrowsersText(gated)}</p>
                  <p className="mt-0.5 text-sm text-white/70">
                    Die Browser-Erweiterung fehlt. Richte sie ein, um den Browser in dieser Session zu benutzen.
                  </p>
                  <button
                    type="button"
                    onClick={() => s.openExtSetup()}
                    className="mt-3 rounded-lg bg-amber-300 px-3 py-1.5 text-sm font-semibold text-slate-900 hover:bg-amber-200"
                  >
                    Einrichten
                  </button>
                </div>
              </div>
            )}
            {classSession && privacyOpen && (
              <PrivacyNote teacherName={classSession.teacherName} onClose={() => setPrivacyOpen(false)} />
            )}
          </div>
        )}
      </div>

      {rulesOpen && (
        <RulesOverviewDialog
          profileName={profileName ?? undefined}
          appMode={appMode}
          appGroups={appGroups}
          webMode={webMode}
          websites={websites}
          onClose={() => setRulesOpen(false)}
        />
      )}
    </main>
  );
}
