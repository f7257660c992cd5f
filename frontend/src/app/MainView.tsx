// The frame of the signed-in app: header with the tabs, then the content of the current tab.
import { useEffect } from "react";
import { useShallow } from "zustand/react/shallow";
import { useOnline } from "../ui/online";
import type { Tab } from "../domain/types";
import { ClassSessionBanner } from "../features/classSession/ClassSessionBanner";
import { Dashboard } from "../features/dashboard/Dashboard";
import { ProfileEditor } from "../features/profiles/ProfileEditor";
import { ProtectionChip } from "../features/protection/ProtectionChip";
import { ScheduleScreen } from "../features/schedule/ScheduleScreen";
import { SchoolPortal } from "../features/school/SchoolPortal";
import { SettingsScreen } from "../features/settings/SettingsScreen";
import { useAppStore } from "../stores/appStore";
import { AccountMenu } from "./AccountMenu";

const TABS: { id: Tab; label: string }[] = [
  { id: "dashboard", label: "Dashboard" },
  { id: "schedule", label: "Zeitplan" },
  { id: "school", label: "Schulportal" },
];

export const LOADING_TEXT = "Daten werden geladen …";
export const LOAD_FAILED_TEXT = "Daten konnten nicht geladen werden.";
export const OFFLINE_TEXT = "Offline noch nicht verfügbar.";

export function statusLine(snapshotLoading: boolean, snapshotError: boolean, online: boolean): string {
  if (snapshotLoading) return LOADING_TEXT;
  if (!online) return OFFLINE_TEXT;
  return snapshotError ? LOAD_FAILED_TEXT : LOADING_TEXT;
}

function TabContent({ onChooseLockType }: { onChooseLockType: () => void }) {
  const s = useAppStore(
    useShallow((st) => ({
      activeTab: st.activeTab,
      profileEditor: st.profileEditor,
      scheduleOccurrences: st.scheduleOccurrences,
      skippedScheduleKeys: st.skippedScheduleKeys,
      scheduleLoading: st.scheduleLoading,
      scheduleError: st.scheduleError,
      detectedApps: st.detectedApps,
      loadScheduleRange: st.loadScheduleRange,
      setScheduleOccurrenceSkipped: st.setScheduleOccurrenceSkipped,
    })),
  );
  switch (s.activeTab) {
    case "dashboard":
      return s.profileEditor ? <ProfileEditor /> : <Dashboard onChooseLockType={onChooseLockType} />;
    case "schedule":
      return (
        <ScheduleScreen
          occurrences={s.scheduleOccurrences}
          skippedKeys={s.skippedScheduleKeys}
          loading={s.scheduleLoading}
          error={s.scheduleError}
          detectedApps={s.detectedApps}
          onRangeChange={(from, until) => void s.loadScheduleRange(from, until)}
          onSkip={(key, skipped) => void s.setScheduleOccurrenceSkipped(key, skipped)}
        />
      );
    case "school":
      return <SchoolPortal />;
    case "settings":
      return <SettingsScreen />;
  }
}

export function MainView({ onChooseLockType }: { onChooseLockType: () => void }) {
  const online = useOnline();
  const s = useAppStore(
    useShallow((st) => ({
      activeTab: st.activeTab,
      setActiveTab: st.setActiveTab,
      pendingInvite: st.pendingInvite,
      snapshot: st.snapshot,
      snapshotLoading: st.snapshotLoading,
      snapshotError: st.snapshotError,
      profileEditor: st.profileEditor,
      profiles: st.profiles,
      closeProfileEditor: st.closeProfileEditor,
    })),
  );

  // An editor whose profile went away is closed without asking.
  const editedId = s.profileEditor?.profileId ?? null;
  const editedGone = editedId !== null && !s.profiles.some((p) => p.id === editedId);
  useEffect(() => {
    if (editedGone) s.closeProfileEditor();
  }, [editedGone, s]);

  const showStatus = s.snapshot === null && s.activeTab !== "settings";

  return (
    <div className="flex h-full flex-col bg-slate-50 text-slate-900">
      <header className="relative flex items-center justify-center border-b border-slate-200 bg-white px-6 py-3">
        <nav aria-label="Hauptnavigation" className="flex gap-1 rounded-full bg-slate-100 p-1">
          {TABS.map((tab) => {
            const current = s.activeTab === tab.id;
            return (
              <button
                key={tab.id}
                type="button"
                aria-current={current ? "page" : undefined}
                onClick={() => s.setActiveTab(tab.id)}
                className={`relative rounded-full px-4 py-1.5 text-sm font-medium ${
                  current ? "bg-white text-indigo-700 shadow" : "text-slate-600 hover:text-slate-900"
                }`}
              >
                {tab.label}
                {tab.id === "school" && s.pendingInvite !== null && (
                  <span
                    data-testid="invite-dot"
                    className="absolute right-1 top-1 h-2 w-2 animate-pulse rounded-full bg-red-500"
                  />
                )}
              </button>
            );
          })}
        </nav>
        <div className="absolute right-6 flex items-center gap-3">
          <ProtectionChip />
          <AccountMenu />
        </div>
      </header>
      <main className="flex-1 overflow-y-auto p-6">
        <ClassSessionBanner />
        {showStatus ? (
          <p role="status" className="py-16 text-center text-slate-500">
            {statusLine(s.snapshotLoading, s.snapshotError, online)}
          </p>
        ) : (
          <TabContent onChooseLockType={onChooseLockType} />
        )}
      </main>
    </div>
  );
}
