// Program entries as profiles keep them: lower-case executable file names without a path.

/** The canonical form of a program entry: "  \"C:\\Apps\\Tool.EXE\" " gives "tool.exe". */
export function normalizeExe(text: string): string {
  let name = text.trim();
  if (name.startsWith('"') || name.startsWith("'")) name = name.slice(1);
  if (name.endsWith('"') || name.endsWith("'")) name = name.slice(0, -1);
  const slash = Math.max(name.lastIndexOf("\\"), name.lastIndexOf("/"));
  return name.slice(slash + 1).toLowerCase();
}

/** Canonical entries, without empty ones and without repeats (the first one stays). */
export function uniqueExes(list: readonly string[]): string[] {
  const seen = new Set<string>();
  for (const entry of list) {
    const exe = normalizeExe(entry);
    if (exe !== "") seen.add(exe);
  }
  return [...seen];
}

export function containsExe(list: readonly string[], exe: string): boolean {
  const wanted = normalizeExe(exe);
  return list.some((entry) => normalizeExe(entry) === wanted);
}

/** The entries of `list` that name none of `removed`; order kept. */
export function removeExes(list: readonly string[], removed: readonly string[]): string[] {
  const gone = new Set(removed.map(normalizeExe));
  return list.filter((entry) => !gone.has(normalizeExe(entry)));
}

const CUSTOM_EXE = /^[a-z0-9._+-]+\.exe$/;

/** A program name the student typed, as a list entry; null when it cannot be one. */
export function parseCustomExe(text: string): string | null {
  let exe = normalizeExe(text);
  if (exe === "") return null;
  if (!exe.endsWith(".exe")) exe += ".exe";
  return CUSTOM_EXE.test(exe) ? exe : null;
}
