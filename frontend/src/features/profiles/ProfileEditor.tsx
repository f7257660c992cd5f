// The profile editor: a working copy of one profile (or a new one) in three sections, saved as a whole.
import { AppWindow, ArrowLeft, Globe, SlidersHorizontal, Trash2 } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import type { FocusProfile } from "../../domain/types";
import { useAppStore } from "../../stores/appStore";
import { ConfirmDialog } from "../../ui/ConfirmDialog";
import { profileColor } from "./colors";
import { countDistinctApps } from "./displayApps";
import { DiscardChangesDialog } from "./DiscardChangesDialog";
import { AppsSection } from "./editor/AppsSection";
import { GeneralSection } from "./editor/GeneralSection";
import { Notice } from "./editor/ListTitle";
import { SaveBar } from "./editor/SaveBar";
import { WebsitesSection } from "./editor/WebsitesSection";
import { isDirty, savedRecord, workingCopyOf, type WorkingCopy } from "./editorModel";
import { currentWebList } from "./profileRecords";
import { appsSectionSummary, websitesSectionSummary } from "./summaries";

type Section = "general" | "apps" | "websites";

const SAVE_FAILED = "Nicht gespeichert. Erneut versuchen.";
const DELETE_FAILED = "Nicht gelöscht. Erneut versuchen.";

/** Shows the editor for the profile the store names; a new opening starts afresh. */
export function ProfileEditor() {
  const { profileEditor, profiles, pendingTab } = useAppStore(
    useShallow((s) => ({ profileEditor: s.profileEditor, profiles: s.profiles, pendingTab: s.pendingTab })),
  );
  if (!profileEditor) return null;
  const stored = profileEditor.profileId === null ? undefined : profiles.find((p) => p.id === profileEditor.profileId);
  // The main view closes an editor whose profile went away.
  if (profileEditor.profileId !== null && !stored) return null;
  return (
    <>
      <EditorScreen key={profileEditor.profileId ?? "new"} stored={stored} />
      {pendingTab !== null && <DiscardChangesDialog />}
    </>
  );
}

function EditorScreen({ stored }: { stored: FocusProfile | undefined }) {
  const s = useAppStore(
    useShallow((st) => ({
      detectedApps: st.detectedApps,
      detectedAppsLoading: st.detectedAppsLoading,
      loadDetectedApps: st.loadDetectedApps,
      setProfileEditorDirty: st.setProfileEditorDirty,
      setActiveTab: st.setActiveTab,
      closeProfileEditor: st.closeProfileEditor,
      saveProfile: st.saveProfile,
      deleteProfile: st.deleteProfile,
    })),
  );
  const isNew = stored === undefined;
  const [newId] = useState(() => crypto.randomUUID());
  const [baseline, setBaseline] = useState<WorkingCopy>(() => workingCopyOf(stored));
  const [working, setWorking] = useState<WorkingCopy>(baseline);
  const [section, setSection] = useState<Section>("general");
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [deleteError, setDeleteError] = useState<string | null>(null);
  const top = useRef<HTMLDivElement>(null);

  const dirty = useMemo(() => isDirty(baseline, working), [baseline, working]);
  const { setProfileEditorDirty, loadDetectedApps } = s;
  useEffect(() => setProfileEditorDirty(dirty), [dirty, setProfileEditorDirty]);

  useEffect(() => {
    const { detectedApps, detectedAppsLoading } = useAppStore.getState();
    if (detectedApps.length === 0 && !detectedAppsLoading) void loadDetectedApps();
  }, [loadDetectedApps]);

  const change = (part: Partial<WorkingCopy>) => {
    setSaveError(null);
    setWorking((current) => ({ ...current, ...part }));
  };

  const choose = (next: Section) => {
    setSection(next);
    top.current?.scrollIntoView?.({ block: "start" });
  };

  const trimmedName = working.name.trim();

  const save = async () => {
    if (trimmedName === "" || saving) return;
    const snapshot = working;
    setSaving(true);
    const saved = await s.saveProfile(savedRecord(stored, newId, snapshot));
    setSaving(false);
    if (!saved) setSaveError(SAVE_FAILED);
    else if (isNew) s.closeProfileEditor();
    else setBaseline(snapshot);
  };

  const remove = async () => {
    if (!stored) return;
    setDeleteError(null);
    const deleted = await s.deleteProfile(stored.id);
    setDeleteOpen(false);
    if (deleted) s.closeProfileEditor();
    else setDeleteError(DELETE_FAILED);
  };

  const color = profileColor(working.color);
  const nav: { id: Section; title: string; summary: string; icon: React.ReactNode }[] = [
    { id: "general", title: "Allgemein", summary: "Name und Farbe", icon: <SlidersHorizontal size={18} /> },
    {
      id: "apps",
      title: "Apps",
      summary: appsSectionSummary(working.appMode, countDistinctApps(working.appExceptions)),
      icon: <AppWindow size={18} />,
    },
    {
      id: "websites",
      title: "Websites",
      summary: websitesSectionSummary(working.webMode, currentWebList(working).length),
      icon: <Globe size={18} />,
    },
  ];

  return (
    <div ref={top} className="mx-auto max-w-4xl scroll-mt-6 pb-28">
      <button
        type="button"
        onClick={() => s.setActiveTab("dashboard")}
        className="inline-flex items-center gap-1.5 text-sm font-medium text-slate-600 hover:text-slate-900"
      >
        <ArrowLeft aria-hidden="true" size={16} />
        Dashboard
      </button>
      <header className="mt-3 flex items-center gap-3">
        <span
          aria-hidden="true"
          className="h-3.5 w-3.5 shrink-0 rounded-full"
          style={{ backgroundColor: color.tint }}
        />
        <h1 className="min-w-0 flex-1 break-words text-2xl font-semibold text-slate-900">
          {trimmedName || "Neues Profil"}
        </h1>
        {!isNew && (
          <button
            type="button"
            onClick={() => setDeleteOpen(true)}
            className="inline-flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-sm font-medium text-red-600 hover:bg-red-50"
          >
            <Trash2 aria-hidden="true" size={16} />
            Löschen
          </button>
        )}
      </header>
      {deleteError && (
        <div className="mt-4">
          <Notice tone="danger">{deleteError}</Notice>
        </div>
      )}
      <div className="mt-6 grid grid-cols-[14rem_minmax(0,1fr)] items-start gap-6">
        <nav aria-label="Bereiche des Profils" className="sticky top-0 space-y-1">
          {nav.map((entry) => {
            const current = entry.id === section;
            return (
              <button
                key={entry.id}
                type="button"
                aria-current={current ? "true" : undefined}
                onClick={() => choose(entry.id)}
                className={`flex w-full items-center gap-3 rounded-xl px-3 py-2.5 text-left ${
                  current ? "bg-white shadow-sm ring-1 ring-slate-200" : "hover:bg-white/70"
                }`}
              >
                <span aria-hidden="true" className={current ? "text-indigo-600" : "text-slate-400"}>
                  {entry.icon}
                </span>
                <span className="min-w-0">
                  <span className="block text-sm font-medium text-slate-900">{entry.title}</span>
                  <span className="block text-xs text-slate-500">{entry.summary}</span>
                </span>
              </button>
            );
          })}
        </nav>
        <div className="min-w-0 rounded-2xl bg-white p-6 shadow-sm ring-1 ring-slate-200">
          {section === "general" && <GeneralSection working={working} onChange={change} />}
          {section === "apps" && (
            <AppsSection
              working={working}
              savedExes={baseline.appExceptions}
              detectedApps={s.detectedApps}
              scanning={s.detectedAppsLoading}
              onChange={change}
            />
          )}
          {section === "websites" && (
            <WebsitesSection working={working} onChange={change} onChooseBrowser={() => choose("apps")} />
          )}
        </div>
      </div>
      {(isNew || dirty) && (
        <SaveBar
          isNew={isNew}
          hasName={trimmedName !== ""}
          saving={saving}
          error={saveError}
          onCancel={() => {
            if (isNew) s.closeProfileEditor();
            else {
              setSaveError(null);
              setWorking(baseline);
            }
          }}
          onSave={() => void save()}
        />
      )}
      {deleteOpen && stored && (
        <ConfirmDialog
          title={`«${stored.name.trim()}» löschen?`}
          text="Das lässt sich nicht rückgängig machen."
          confirmLabel="Löschen"
          danger
          onConfirm={remove}
          onCancel={() => setDeleteOpen(false)}
        />
      )}
    </div>
  );
}
