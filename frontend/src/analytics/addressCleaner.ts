// Strips addresses in analytics properties down to the campaign parameters.

const ADDRESS_PROPERTIES = ["$current_url", "$referrer", "$initial_current_url", "$initial_referrer"] as const;
const NESTED = ["$set", "$set_once"] as const;

function keepParameter(name: string): boolean {
  const lower = name.toLowerCase();
  return lower === "c" || lower.startsWith("utm_");
}

export function cleanAddress(text: string): string {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return text;
  }
  const kept = [...url.searchParams].filter(([name]) => keepParameter(name));
  url.search = "";
  for (const [name, value] of kept) url.searchParams.append(name, value);
  url.hash = "";
  return url.toString();
}

function cleanLevel(props: Record<string, unknown>): Record<string, unknown> {
  const out = { ...props };
  for (const key of ADDRESS_PROPERTIES) {
    const value = out[key];
    if (typeof value === "string") out[key] = cleanAddress(value);
  }
  return out;
}

/** Cleans the address properties of an event, also inside "$set" and "$set_once". */
export function cleanProperties(props: Record<string, unknown>): Record<string, unknown> {
  const out = cleanLevel(props);
  for (const key of NESTED) {
    const nested = out[key];
    if (typeof nested === "object" && nested !== null && !Array.isArray(nested)) {
      out[key] = cleanLevel(nested as Record<string, unknown>);
    }
  }
  return out;
}
