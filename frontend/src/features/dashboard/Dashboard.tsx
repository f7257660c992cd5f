// PLACEHOLDER: the dashboard work replaces this with duration and session start; it keeps the profile cards.
import { ProfileCards } from "../profiles/ProfileCards";
import { Placeholder } from "../Placeholder";

export function Dashboard(_props: { onChooseLockType: () => void }) {
  return (
    <Placeholder name="Dashboard" title="Dashboard">
      <div className="mt-4">
        <ProfileCards />
      </div>
    </Placeholder>
  );
}
