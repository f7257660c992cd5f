// "Zuletzt aktualisiert: …": when the plan copy was made, shown only while offline.
import { useAppStore } from "../../stores/appStore";
import { useOnline } from "../../ui/online";
import { lastUpdatedLabel } from "./labels";

export function LastUpdatedLine({ now }: { now: number }) {
  const online = useOnline();
  const fetchedAt = useAppStore((s) => s.snapshotFetchedAt);
  const label = online ? null : lastUpdatedLabel(fetchedAt, now);
  if (label === null) return null;
  return <p className="mt-1 text-xs text-slate-500">{label}</p>;
}
