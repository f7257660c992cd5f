// "Was gilt in dieser Session?": the apps and websites of a profile's rules, in two tabs.
import { useState } from "react";
import type { Mode } from "../../domain/types";
import { Modal } from "../../ui/Modal";
import { AppImage, useAppIcons } from "./appIcons";
import { compareNames } from "./catalog";
import type { DisplayApp, DisplayAppGroup } from "./displayApps";
import { APP_NOUN, WEBSITE_NOUN, rulesEmptyState, rulesTabTitle, type Noun } from "./summaries";

export interface RulesOverviewProps {
  profileName?: string;
  context?: string;
  description?: string;
  appMode: Mode;
  appGroups: readonly DisplayAppGroup[];
  webMode: Mode;
  websites: readonly string[];
  onClose: () => void;
}

// Sections pay off only for a longer list spread over several groups.
const SECTIONS_FROM_APPS = 9;

function EmptyState({ mode, noun }: { mode: Mode; noun: Noun }) {
  const [first, second] = rulesEmptyState(mode, noun);
  return (
    <div className="py-10 text-center">
      <p className="font-medium text-slate-700">{first}</p>
      <p className="mt-1 text-sm text-slate-500">{second}</p>
    </div>
  );
}

function AppTiles({ apps }: { apps: readonly DisplayApp[] }) {
  return (
    <ul className="grid grid-cols-3 gap-2">
      {apps.map((app) => (
        <li key={app.id} className="flex min-w-0 items-center gap-2 rounded-lg bg-slate-50 px-2.5 py-2">
          <AppImage icon={app.icon} iconSource={app.iconSource} size={18} className="shrink-0 text-slate-500" />
          <span title={app.name} className="truncate text-sm text-slate-800">
            {app.name}
          </span>
        </li>
      ))}
    </ul>
  );
}

function AppsTab({ mode, groups }: { mode: Mode; groups: readonly DisplayAppGroup[] }) {
  const total = groups.reduce((sum, group) => sum + group.apps.length, 0);
  if (total === 0) return <EmptyState mode={mode} noun={APP_NOUN} />;
  if (groups.length > 1 && total >= SECTIONS_FROM_APPS) {
    return (
      <div className="space-y-4">
        {groups.map((group) => (
          <section key={group.id} aria-label={group.name}>
            <h3 className="mb-2 flex items-center gap-2 text-xs font-semibold uppercase tracking-wide text-slate-500">
              {group.name}
              <span className="font-normal normal-case">{group.apps.length}</span>
            </h3>
            <AppTiles apps={group.apps} />
          </section>
        ))}
      </div>
    );
  }
  const all = groups.flatMap((group) => group.apps).sort((a, b) => compareNames(a.name, b.name));
  return <AppTiles apps={all} />;
}

function WebsitesTab({ mode, websites }: { mode: Mode; websites: readonly string[] }) {
  if (websites.length === 0) return <EmptyState mode={mode} noun={WEBSITE_NOUN} />;
  const sorted = [...websites].sort(compareNames);
  return (
    <ul className="grid grid-cols-3 gap-x-4 gap-y-1.5 text-sm text-slate-800">
      {sorted.map((domain) => (
        <li key={domain} title={domain} className="truncate">
          {domain}
        </li>
      ))}
    </ul>
  );
}

export function RulesOverviewDialog(props: RulesOverviewProps) {
  const { profileName, context, appMode, appGroups, webMode, websites, onClose } = props;
  const [tab, setTab] = useState<"apps" | "websites">("apps");
  useAppIcons(appGroups.flatMap((group) => group.apps.map((app) => app.iconSource)));

  const subtitle = context ?? (profileName ? `Profil «${profileName}»` : undefined);
  const description = props.description?.trim();
  const appCount = appGroups.reduce((sum, group) => sum + group.apps.length, 0);
  const tabs = [
    { id: "apps" as const, title: rulesTabTitle(appMode, APP_NOUN), count: appCount },
    { id: "websites" as const, title: rulesTabTitle(webMode, WEBSITE_NOUN), count: websites.length },
  ];

  return (
    <Modal
      labelledBy="rules-overview-title"
      className="flex max-h-[85vh] w-full max-w-xl flex-col rounded-2xl bg-white shadow-xl"
      onDismiss={onClose}
    >
      <header className="px-6 pt-6">
        <h2 id="rules-overview-title" className="text-lg font-semibold text-slate-900">
          Was gilt in dieser Session?
        </h2>
        {subtitle && <p className="mt-1 text-sm text-slate-600">{subtitle}</p>}
        {description && <p className="mt-1 text-sm text-slate-500">{description}</p>}
        <div role="tablist" className="mt-4 flex gap-1 rounded-xl bg-slate-100 p-1">
          {tabs.map((t) => (
            <button
              key={t.id}
              type="button"
              role="tab"
              id={`rules-tab-${t.id}`}
              aria-selected={tab === t.id}
              aria-controls={`rules-panel-${t.id}`}
              onClick={() => setTab(t.id)}
              className={`flex flex-1 items-center justify-center gap-2 rounded-lg px-3 py-1.5 text-sm font-medium ${
                tab === t.id ? "bg-white text-slate-900 shadow" : "text-slate-600 hover:text-slate-900"
              }`}
            >
              {t.title}
              <span className="rounded-full bg-slate-200 px-2 text-xs text-slate-700">{t.count}</span>
            </button>
          ))}
        </div>
      </header>
      <div
        role="tabpanel"
        id={`rules-panel-${tab}`}
        aria-labelledby={`rules-tab-${tab}`}
        className="min-h-0 flex-1 overflow-y-auto px-6 py-4"
      >
        {tab === "apps" ? (
          <AppsTab mode={appMode} groups={appGroups} />
        ) : (
          <WebsitesTab mode={webMode} websites={websites} />
        )}
      </div>
      <footer className="flex justify-end border-t border-slate-100 px-6 py-3">
        <button
          type="button"
          onClick={onClose}
          className="rounded-lg px-4 py-2 font-medium text-slate-700 hover:bg-slate-100"
        >
          Schliessen
        </button>
      </footer>
    </Modal>
  );
}
