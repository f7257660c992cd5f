// PLACEHOLDER: the settings work replaces this with its switches and links.
import { Placeholder } from "../Placeholder";

export function SettingsScreen() {
  return <Placeholder name="SettingsScreen" title="Einstellungen" />;
}
