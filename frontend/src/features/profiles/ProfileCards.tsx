// "Deine Profile": one card per profile to choose from, with the ways into the editor.
import { Pencil, Plus } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import type { FocusProfile } from "../../domain/types";
import { useAppStore } from "../../stores/appStore";
import { profileColor } from "./colors";
import { ProfileIcon } from "./icons";
import { currentWebList } from "./profileRecords";

export function profileCardSubtitle(profile: FocusProfile): string {
  const description = profile.description.trim();
  if (description !== "") return description;
  const apps = profile.appMode === "allowlist" ? "erlaubte Apps" : "blockierte Apps";
  const websites = profile.webMode === "allowlist" ? "Websites frei" : "Websites blockiert";
  return `${profile.appExceptions.length} ${apps} · ${currentWebList(profile).length} ${websites}`;
}

export function ProfileCards() {
  const s = useAppStore(
    useShallow((st) => ({
      profiles: st.profiles,
      activeProfileId: st.activeProfileId,
      setActiveProfileId: st.setActiveProfileId,
      openProfileEditor: st.openProfileEditor,
    })),
  );
  return (
    <section aria-labelledby="profile-cards-title">
      <div className="flex items-center justify-between">
        <h2 id="profile-cards-title" className="text-lg font-semibold text-slate-900">
          Deine Profile
        </h2>
        <button
          type="button"
          onClick={() => s.openProfileEditor(null)}
          className="inline-flex items-center gap-1 rounded-lg px-3 py-1.5 text-sm font-medium text-indigo-700 hover:bg-indigo-50"
        >
          <Plus aria-hidden="true" size={16} />
          Neu
        </button>
      </div>
      <ul className="mt-3 grid grid-cols-2 gap-3">
        {s.profiles.map((profile) => {
          const color = profileColor(profile.color);
          const selected = profile.id === s.activeProfileId;
          return (
            <li key={profile.id} className="relative">
              <button
                type="button"
                aria-pressed={selected}
                onClick={() => s.setActiveProfileId(profile.id)}
                style={selected ? { borderColor: color.tint, backgroundColor: color.soft } : undefined}
                className="flex w-full items-center gap-3 rounded-2xl border-2 border-slate-200 bg-white p-4 pr-12 text-left hover:border-slate-300"
              >
                <span
                  aria-hidden="true"
                  className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl"
                  style={{ backgroundColor: color.soft, color: color.tint }}
                >
                  <ProfileIcon name={profile.iconName} size={20} />
                </span>
                <span className="min-w-0">
                  <span className="block break-words font-semibold text-slate-900">{profile.name}</span>
                  <span className="block break-words text-sm text-slate-500">{profileCardSubtitle(profile)}</span>
                </span>
              </button>
              <button
                type="button"
                aria-label={`Profil ${profile.name} bearbeiten`}
                title="Profil bearbeiten"
                onClick={() => s.openProfileEditor(profile.id)}
                className="absolute right-3 top-1/2 -translate-y-1/2 rounded-lg p-2 text-slate-500 hover:bg-slate-100 hover:text-slate-800"
              >
                <Pencil aria-hidden="true" size={16} />
              </button>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
