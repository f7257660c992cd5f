// A teacher's invitation over the whole window; after "Fokus starten" it stays as the joining view until the lock
// screen is up.
import { GraduationCap, TriangleAlert } from "lucide-react";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { DetectedApp } from "../../domain/service";
import type { FocusProfile } from "../../domain/types";
import { useAppStore } from "../../stores/appStore";
import { formatTimeLeft } from "../lock/timeFormat";
import { ProgressRing } from "../lock/ProgressRing";
import { AppImage, useAppIcons } from "../profiles/appIcons";
import { groupAppsForDisplay, listAppsForDisplay } from "../profiles/displayApps";
import { RulesOverviewDialog } from "../profiles/RulesOverviewDialog";
import { countPhrase, rulesSummary, WEBSITE_NOUN } from "../profiles/summaries";
import { lessonTimesLine, shareStillToCome, startedBy, teacherInvites, wholeSecondsLeft } from "./inviteLabels";

export const RING_GROW_MS = 1_400;
export const FADE_MS = 500;
const MAX_CHIPS = 6;
const NAME_BOX_PX = 190;
const NAME_LARGEST_PX = 28;
const NAME_SMALLEST_PX = 18;
const NAME_LINE_HEIGHT = 1.15;

export interface InvitationOverlayProps {
  className: string;
  teacherName: string | null;
  start: string | null;
  end: string | null;
  profile: FocusProfile | null;
  /** The class session that already runs and would be left. */
  runningClassName: string | null;
  joining: boolean;
  leaving: boolean;
  onAccept: () => void;
  /** Resolves with whether the invitation is still pending (its answer could not be saved). */
  onDecline: () => Promise<boolean>;
}

function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

/** The ring starts empty, grows to its share, then follows the clock. */
function useGrowingShare(share: number | null): { shown: number; transition: string } {
  const [phase, setPhase] = useState<"empty" | "growing" | "steady">("empty");
  useEffect(() => {
    const grow = setTimeout(() => setPhase("growing"), 30);
    const settle = setTimeout(() => setPhase("steady"), 30 + RING_GROW_MS);
    return () => {
      clearTimeout(grow);
      clearTimeout(settle);
    };
  }, []);
  const target = share ?? 1;
  if (phase === "empty") return { shown: 0, transition: "none" };
  return {
    shown: target,
    transition: `stroke-dashoffset ${phase === "growing" ? `${RING_GROW_MS}ms ease-out` : "1s linear"}`,
  };
}

/** The largest size from 28 px down to 18 px at which the name fits two lines of the box. */
function FittedClassName({ name }: { name: string }) {
  const ref = useRef<HTMLParagraphElement>(null);
  const [size, setSize] = useState(NAME_LARGEST_PX);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    let fitted = NAME_SMALLEST_PX;
    for (let px = NAME_LARGEST_PX; px >= NAME_SMALLEST_PX; px -= 1) {
      element.style.fontSize = `${px}px`;
      const lines = Math.ceil(2 * px * NAME_LINE_HEIGHT) + 1;
      if (element.scrollHeight <= lines && element.scrollWidth <= NAME_BOX_PX + 1) {
        fitted = px;
        break;
      }
    }
    element.style.fontSize = "";
    setSize(fitted);
  }, [name]);
  const smallest = size === NAME_SMALLEST_PX;
  return (
    <p
      ref={ref}
      data-testid="invite-class-name"
      title={name}
      className="text-center font-bold"
      style={{
        width: NAME_BOX_PX,
        fontSize: size,
        lineHeight: NAME_LINE_HEIGHT,
        overflowWrap: smallest ? "anywhere" : "normal",
        display: "-webkit-box",
        WebkitLineClamp: 2,
        WebkitBoxOrient: "vertical",
        overflow: "hidden",
      }}
    >
      {name}
    </p>
  );
}

function RulesLine(props: { profile: FocusProfile; detectedApps: readonly DetectedApp[]; onOpen: () => void }) {
  const { profile, detectedApps, onOpen } = props;
  const apps = useMemo(() => listAppsForDisplay(profile.appExceptions, detectedApps), [profile, detectedApps]);
  const chips = profile.appMode === "allowlist" && apps.length >= 1 && apps.length <= MAX_CHIPS;
  const icons = useAppIcons(chips ? apps.map((a) => a.iconSource) : []);
  const websites = profile.webMode === "allowlist" ? profile.webAllowed : profile.webBlocked;
  if (chips) {
    const allowedSites = profile.webMode === "allowlist" ? profile.webAllowed.length : 0;
    return (
      <div className="flex max-w-md flex-wrap items-center justify-center gap-2" data-testid="invite-rules">
        {apps.map((app) => (
          <span
            key={app.id}
            data-testid="app-chip"
            data-installed={app.installed}
            className={`inline-flex items-center gap-1.5 rounded-full bg-white/10 px-3 py-1 text-sm ${
              app.installed ? "" : "opacity-40"
            }`}
          >
            <AppImage icon={app.icon} iconSource={app.iconSource} cache={icons} size={16} />
            {app.name}
          </span>
        ))}
        {allowedSites > 0 && (
          <button
            type="button"
            onClick={onOpen}
            className="rounded-full bg-white/10 px-3 py-1 text-sm font-medium hover:bg-white/20"
          >
            {countPhrase(allowedSites, WEBSITE_NOUN)}
          </button>
        )}
      </div>
    );
  }
  const appCount = groupAppsForDisplay(profile.appExceptions, detectedApps).reduce((n, g) => n + g.apps.length, 0);
  const summary = rulesSummary(
    { mode: profile.appMode, count: appCount },
    { mode: profile.webMode, count: websites.length },
  );
  return (
    <button
      type="button"
      data-testid="invite-rules"
      onClick={onOpen}
      className="rounded-lg px-3 py-1.5 text-sm text-white/75 hover:bg-white/10"
    >
      {summary} · <span className="font-semibold text-white">anzeigen</span>
    </button>
  );
}

export function InvitationOverlay(props: InvitationOverlayProps) {
  const { className, teacherName, start, end, profile, runningClassName, joining, leaving } = props;
  const detectedApps = useAppStore((s) => s.detectedApps);
  const [declining, setDeclining] = useState(false);
  const [rulesOpen, setRulesOpen] = useState(false);
  const now = useNow();
  const ring = useGrowingShare(shareStillToCome(start, end, now));
  const busy = joining || declining;
  const fadeOut = joining ? "opacity-0 pointer-events-none" : "opacity-100";
  const fade = { transitionDuration: `${FADE_MS}ms` };

  const decline = async () => {
    setDeclining(true);
    if (await props.onDecline()) setDeclining(false);
  };

  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label={joining ? startedBy(teacherName) : teacherInvites(teacherName)}
      data-testid="invitation-overlay"
      data-mode={joining ? "joining" : "invitation"}
      className={`fixed inset-0 z-40 flex flex-col items-center justify-center gap-6 overflow-y-auto bg-gradient-to-b from-indigo-950/95 via-slate-950/95 to-slate-950/95 p-8 text-white backdrop-blur-sm transition-opacity ${
        leaving ? "opacity-0" : "opacity-100"
      }`}
      style={fade}
    >
      <span
        className={`inline-flex items-center gap-2 rounded-full px-4 py-1.5 text-sm font-medium transition-colors ${
          joining ? "bg-emerald-500/20 text-emerald-300" : "bg-white/10"
        }`}
        style={fade}
      >
        <GraduationCap aria-hidden="true" size={16} />
        {joining ? startedBy(teacherName) : teacherInvites(teacherName)}
      </span>

      <ProgressRing share={ring.shown} totalSeconds={0} transition={ring.transition}>
        {joining ? (
          <>
            <span data-testid="invite-time-left" className="text-5xl font-bold tabular-nums">
              {formatTimeLeft(wholeSecondsLeft(end, now))}
            </span>
            <span className="mt-1 text-sm text-white/60">verbleibend</span>
          </>
        ) : (
          <>
            <FittedClassName name={className} />
            {lessonTimesLine(start, end) && <p className="mt-2 text-sm text-white/70">{lessonTimesLine(start, end)}</p>}
          </>
        )}
      </ProgressRing>

      <div className={`flex flex-col items-center gap-4 transition-opacity ${fadeOut}`} style={fade}>
        {profile && <RulesLine profile={profile} detectedApps={detectedApps} onOpen={() => setRulesOpen(true)} />}
        <button
          type="button"
          onClick={props.onAccept}
          disabled={busy}
          className="mt-2 rounded-full bg-white px-10 py-3.5 text-lg font-semibold text-indigo-700 shadow-lg hover:bg-indigo-50 disabled:opacity-60"
        >
          Fokus starten
        </button>
        {runningClassName && (
          <p className="flex items-center gap-2 text-sm text-amber-300">
            <TriangleAlert aria-hidden="true" size={16} />
            Du verlässt dabei {runningClassName}.
          </p>
        )}
        <button
          type="button"
          onClick={() => void decline()}
          disabled={busy}
          className="rounded-lg px-4 py-2 text-sm text-white/70 hover:bg-white/10 hover:text-white disabled:opacity-50"
        >
          Nicht beitreten
        </button>
      </div>

      {rulesOpen && profile && (
        <RulesOverviewDialog
          profileName={profile.name}
          context={className}
          appMode={profile.appMode}
          appGroups={groupAppsForDisplay(profile.appExceptions, detectedApps)}
          webMode={profile.webMode}
          websites={profile.webMode === "allowlist" ? profile.webAllowed : profile.webBlocked}
          onClose={() => setRulesOpen(false)}
        />
      )}
    </div>
  );
}
