// The bar at the bottom of the editor while there is something to save.

export function SaveBar({
  isNew,
  hasName,
  saving,
  error,
  onCancel,
  onSave,
}: {
  isNew: boolean;
  hasName: boolean;
  saving: boolean;
  error: string | null;
  onCancel: () => void;
  onSave: () => void;
}) {
  const message =
    error ?? (!hasName ? "Das Profil braucht noch einen Namen." : isNew ? "Neues Profil" : "Ungespeicherte Änderungen");
  return (
    <div
      role="region"
      aria-label="Speichern"
      className="fixed inset-x-0 bottom-0 z-30 border-t border-slate-200 bg-white/95 px-6 py-3 shadow-[0_-4px_12px_rgba(15,23,42,0.06)] backdrop-blur"
    >
      <div className="mx-auto flex max-w-4xl items-center gap-3">
        <p
          role={error ? "alert" : "status"}
          className={`min-w-0 flex-1 text-sm ${error ? "font-medium text-red-600" : "text-slate-600"}`}
        >
          {message}
        </p>
        <button
          type="button"
          onClick={onCancel}
          className="rounded-lg px-4 py-2 text-sm font-medium text-slate-700 hover:bg-slate-100"
        >
          {isNew ? "Abbrechen" : "Verwerfen"}
        </button>
        <button
          type="button"
          onClick={onSave}
          disabled={!hasName || saving}
          className="rounded-lg bg-indigo-600 px-4 py-2 text-sm font-semibold text-white hover:bg-indigo-700 disabled:cursor-not-allowed disabled:opacity-50"
        >
          {saving ? "Speichert …" : isNew ? "Profil erstellen" : "Speichern"}
        </button>
      </div>
    </div>
  );
}
