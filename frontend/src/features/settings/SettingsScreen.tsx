// Who is signed in, the protection, autostart, notifications, privacy, and the way to delete the account.
import {
  Bell,
  ChartColumn,
  Clock,
  ExternalLink,
  FileText,
  Power,
  Settings,
  Shield,
  Trash2,
  TriangleAlert,
} from "lucide-react";
import { useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { isAnalyticsEnabled, setAnalyticsEnabled } from "../../analytics/analytics";
import { fullNameOf } from "../../auth/names";
import { webAddresses } from "../../config";
import { openUrl } from "../../native/native";
import { useAppStore } from "../../stores/appStore";
import { useAuthStore } from "../../stores/authStore";
import {
  invitationNotificationsOn,
  lessonRemindersOn,
  setInvitationNotifications,
  setLessonReminders,
} from "../../stores/notificationChoices";
import { DeleteAccountDialog } from "../account/DeleteAccountDialog";
import { NotificationBlockNotice } from "./NotificationBlockNotice";
import { Section, SettingRow, Switch } from "./SettingsParts";
import { useAutostart } from "./useAutostart";
import { useNotificationBlock } from "./useNotificationBlock";

function openWebPage(url: string): void {
  openUrl(url).catch((error) => console.warn("Opening a web page failed:", error));
}

function ExtensionRow({ healthy, onSetup }: { healthy: boolean; onSetup: () => void }) {
  return (
    <SettingRow
      icon={Shield}
      title="Browser-Erweiterung"
      description={
        <span className="flex items-center gap-2">
          <span
            data-testid="protection-dot"
            className={`h-2 w-2 shrink-0 rounded-full ${healthy ? "bg-emerald-500" : "bg-amber-500"}`}
          />
          {healthy ? "Aktiv, Webseiten werden in Sessions blockiert" : "Nicht aktiv, Schutz einrichten"}
        </span>
      }
      extra={
        <button
          type="button"
          onClick={() => openWebPage(webAddresses.support)}
          className="mt-1 inline-flex items-center gap-1 text-xs text-slate-500 hover:text-slate-800"
        >
          Erweiterung entfernen
          <ExternalLink className="h-3 w-3" aria-hidden />
        </button>
      }
      control={
        <button
          type="button"
          onClick={onSetup}
          className={`inline-flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-sm font-medium ${
            healthy
              ? "border border-slate-300 text-slate-700 hover:bg-slate-50"
              : "bg-indigo-600 text-white hover:bg-indigo-700"
          }`}
        >
          <Settings className="h-4 w-4" aria-hidden />
          {healthy ? "Verwalten" : "Einrichten"}
        </button>
      }
    />
  );
}

function AutostartRow() {
  const autostart = useAutostart();
  return (
    <SettingRow
      icon={Power}
      title="Vantoro automatisch starten"
      description="Vantoro wird beim Einschalten deines Computers automatisch gestartet."
      extra={
        <>
          {autostart.state === "off" && (
            <p className="mt-2 flex items-start gap-1.5 text-sm text-amber-700">
              <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
              Wenn Vantoro nicht läuft, erreichen dich Fokus-Sessions deiner Lehrperson nicht.
            </p>
          )}
          {autostart.error !== null && (
            <p role="alert" className="mt-2 text-sm text-red-600">
              Nicht geändert: {autostart.error}
            </p>
          )}
        </>
      }
      control={
        <Switch
          label="Vantoro automatisch starten"
          checked={autostart.state !== "off"}
          disabled={autostart.state === "pending" || autostart.changing}
          onChange={() => void autostart.toggle()}
        />
      }
    />
  );
}

export function SettingsScreen() {
  const user = useAuthStore((s) => s.user);
  const app = useAppStore(
    useShallow((s) => ({
      healthy: s.protectionHealth.overall === "healthy",
      openExtSetup: s.openExtSetup,
      refreshUpcomingClassSessions: s.refreshUpcomingClassSessions,
    })),
  );
  const block = useNotificationBlock();
  // Read from storage each time the tab is shown.
  const [invites, setInvites] = useState(invitationNotificationsOn);
  const [reminders, setReminders] = useState(lessonRemindersOn);
  const [statistics, setStatistics] = useState(isAnalyticsEnabled);
  const [deleting, setDeleting] = useState(false);

  return (
    <div className="mx-auto w-full max-w-2xl pb-10">
      <header>
        <h1 className="text-2xl font-bold text-slate-900">Einstellungen</h1>
        <p className="mt-1 text-sm text-slate-500 wrap-anywhere">
          {fullNameOf(user) || "Unbekannt"} · {user?.email ?? ""}
        </p>
      </header>

      <Section title="Schutz">
        <ExtensionRow healthy={app.healthy} onSetup={() => app.openExtSetup(false)} />
        <AutostartRow />
      </Section>

      <Section title="Mitteilungen">
        {block !== null && (invites || reminders) && <NotificationBlockNotice block={block} />}
        <SettingRow
          icon={Bell}
          title="Einladungen zu Fokus-Sessions"
          description="Wenn eine Lehrperson eine Fokus-Session startet, erscheint Vantoro auf deinem Bildschirm. Aktiviere diese Option, wenn du zusätzlich eine Windows-Mitteilung erhalten möchtest."
          control={
            <Switch
              label="Einladungen"
              checked={invites}
              onChange={() => {
                setInvitationNotifications(!invites);
                setInvites(!invites);
              }}
            />
          }
        />
        <SettingRow
          icon={Clock}
          title="Erinnerung vor einer Lektion"
          description="Du erhältst fünf Minuten vor dem Start einer geplanten Fokus-Session eine Erinnerung."
          control={
            <Switch
              label="Vorankündigung"
              checked={reminders}
              onChange={() => {
                setLessonReminders(!reminders);
                setReminders(!reminders);
                void app.refreshUpcomingClassSessions();
              }}
            />
          }
        />
      </Section>

      <Section title="Datenschutz">
        <SettingRow
          icon={ChartColumn}
          title="Anonyme Nutzungsstatistik"
          description="Erfasst werden nur anonyme Ereignisse wie der Start einer Fokus-Session – niemals besuchte Webseiten, blockierte Apps oder dein Name."
          control={
            <Switch
              label="Anonyme Nutzungsstatistik teilen"
              checked={statistics}
              onChange={() => {
                setAnalyticsEnabled(!statistics);
                setStatistics(!statistics);
              }}
            />
          }
        />
        <button
          type="button"
          onClick={() => openWebPage(webAddresses.privacy)}
          className="flex w-full items-center gap-4 px-5 py-4 text-left hover:bg-slate-50"
        >
          <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-slate-100 text-slate-600">
            <FileText className="h-5 w-5" aria-hidden />
          </span>
          <span className="flex-1 font-medium text-slate-900">Datenschutzerklärung</span>
          <ExternalLink className="h-4 w-4 text-slate-400" aria-hidden />
        </button>
      </Section>

      <button
        type="button"
        onClick={() => setDeleting(true)}
        className="mt-8 inline-flex items-center gap-2 rounded-lg px-2 py-1.5 text-sm font-medium text-red-600 hover:bg-red-50"
      >
        <Trash2 className="h-4 w-4" aria-hidden />
        Account und alle Daten löschen
      </button>

      {deleting && <DeleteAccountDialog onClose={() => setDeleting(false)} />}
    </div>
  );
}
