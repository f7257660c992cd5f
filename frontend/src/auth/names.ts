// The student's names from the account's metadata.

type Metadata = Record<string, unknown> | undefined;
interface Named {
  user_metadata?: Metadata;
}

function text(meta: Metadata, key: string): string {
  const value = meta?.[key];
  return typeof value === "string" ? value : "";
}

function firstWord(value: string): string {
  const trimmed = value.trim();
  const blank = trimmed.search(/\s/);
  return blank < 0 ? trimmed : trimmed.slice(0, blank);
}

export function firstNameOf(user: Named | null | undefined): string {
  const meta = user?.user_metadata;
  return (
    text(meta, "first_name") ||
    text(meta, "given_name") ||
    firstWord(text(meta, "full_name")) ||
    firstWord(text(meta, "name"))
  );
}

export function lastNameOf(user: Named | null | undefined): string {
  const meta = user?.user_metadata;
  const direct = text(meta, "last_name") || text(meta, "family_name");
  if (direct) return direct;
  const whole = text(meta, "full_name") || text(meta, "name");
  const trimmed = whole.trim();
  const blank = trimmed.search(/\s/);
  return blank < 0 ? "" : trimmed.slice(blank + 1).trim();
}

export function fullNameOf(user: Named | null | undefined): string {
  return `${firstNameOf(user)} ${lastNameOf(user)}`.trim();
}

/** Up to two letters for the account button; "?" without any name. */
export function initialsOf(user: Named | null | undefined): string {
  const initials = [firstNameOf(user).trim(), lastNameOf(user).trim()]
    .map((name) => name.charAt(0).toUpperCase())
    .join("");
  return initials || "?";
}
