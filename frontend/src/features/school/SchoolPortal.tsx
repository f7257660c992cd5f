// PLACEHOLDER: the school-portal work replaces this with classes and joining by code.
import { Placeholder } from "../Placeholder";

export function SchoolPortal() {
  return <Placeholder name="SchoolPortal" title="Schulportal" />;
}
