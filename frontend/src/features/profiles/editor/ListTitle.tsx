// The title of the current rule's list with its count.
export function ListTitle({ title, count }: { title: string; count: number }) {
  return (
    <h3 className="flex items-center gap-2 text-sm font-semibold text-slate-800">
      {title}
      <span className="rounded-full bg-slate-100 px-2 text-xs font-medium tabular-nums text-slate-600">{count}</span>
    </h3>
  );
}

export function Notice({ tone = "warning", children }: { tone?: "warning" | "danger"; children: React.ReactNode }) {
  return (
    <div
      role={tone === "danger" ? "alert" : "note"}
      className={`rounded-xl px-4 py-3 text-sm ${
        tone === "danger" ? "bg-red-50 text-red-700" : "bg-amber-50 text-amber-800"
      }`}
    >
      {children}
    </div>
  );
}
