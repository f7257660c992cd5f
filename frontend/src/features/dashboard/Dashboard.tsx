// PLACEHOLDER: the dashboard work replaces this with profile choice, duration and session start.
import { Placeholder } from "../Placeholder";

export function Dashboard(_props: { onChooseLockType: () => void }) {
  return <Placeholder name="Dashboard" title="Dashboard" />;
}
