// Focus profiles as records: the plan's form taken over, the two defaults, and stored entries read safely.
import type { PlanProfile } from "../../domain/service";
import type { FocusProfile, Mode } from "../../domain/types";
import { categoryExes } from "./catalog";
import { uniqueExes } from "./exeNames";
import { ALLOW_PRESETS } from "./websitePresets";

const textOr = (value: unknown, fallback: string) => (typeof value === "string" && value !== "" ? value : fallback);
const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : [];
const modeOr = (value: unknown, fallback: Mode): Mode =>
  value === "allowlist" || value === "blocklist" ? value : fallback;

/** A profile of the plan (the student's older profiles, a teacher's lesson profile) in the front end's form. */
export function profileFromPlan(plan: PlanProfile): FocusProfile {
  return {
    id: plan.id,
    name: plan.name,
    description: textOr(plan.description, ""),
    color: textOr(plan.color, "indigo"),
    iconName: textOr(plan.icon_name, "Shield"),
    appMode: plan.app_mode,
    appExceptions: uniqueExes(texts(plan.app_exceptions)),
    webMode: plan.web_mode,
    webAllowed: texts(plan.web_allowed),
    webBlocked: texts(plan.web_blocked),
    ipadVaults: texts(plan.ipad_vaults),
  };
}

function presetUnion(ids: readonly string[]): string[] {
  return ALLOW_PRESETS.filter((preset) => ids.includes(preset.id)).flatMap((preset) => preset.domains);
}

const RESEARCH_LEARNING_TOOLS = [
  "forms.office.com",
  "kahoot.com",
  "kahoot.it",
  "khanacademy.org",
  "padlet.com",
  "quizlet.com",
];

/** The two profiles a student starts with, each with a new id. */
export function defaultProfiles(): FocusProfile[] {
  const researchSites = [
    ...new Set([...presetUnion(["dictionary", "math", "office", "research", "ai"]), ...RESEARCH_LEARNING_TOOLS]),
  ].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return [
    {
      id: crypto.randomUUID(),
      name: "Tiefer Fokus",
      description: "Alles aus – nur deine Lern-Apps, kein Internet.",
      color: "blue",
      iconName: "Shield",
      appMode: "allowlist",
      appExceptions: uniqueExes(categoryExes(["office", "notes", "learning", "tools"])),
      webMode: "allowlist",
      webAllowed: [],
      webBlocked: [],
      ipadVaults: ["lernen"],
    },
    {
      id: crypto.randomUUID(),
      name: "Recherche",
      description: "Lern-Apps plus KI & ausgewählte Webseiten zum Nachschlagen.",
      color: "purple",
      iconName: "Laptop",
      appMode: "allowlist",
      appExceptions: uniqueExes(categoryExes(["office", "notes", "learning", "tools", "browser", "ai"])),
      webMode: "allowlist",
      webAllowed: researchSites,
      webBlocked: [],
      ipadVaults: ["lernen", "ki"],
    },
  ];
}

/**
 * The stored entries that can be shown as profiles: objects with a text id, missing members filled in, members the
 * front end does not know kept as they are.
 */
export function readStoredProfiles(entries: readonly unknown[]): FocusProfile[] {
  const out: FocusProfile[] = [];
  for (const entry of entries) {
    if (typeof entry !== "object" || entry === null || Array.isArray(entry)) continue;
    const record = entry as Record<string, unknown>;
    if (typeof record.id !== "string") continue;
    out.push({
      ...record,
      id: record.id,
      name: typeof record.name === "string" ? record.name : "",
      description: typeof record.description === "string" ? record.description : "",
      color: typeof record.color === "string" ? record.color : "blue",
      iconName: typeof record.iconName === "string" ? record.iconName : "Shield",
      appMode: modeOr(record.appMode, "allowlist"),
      appExceptions: texts(record.appExceptions),
      webMode: modeOr(record.webMode, "blocklist"),
      webAllowed: texts(record.webAllowed),
      webBlocked: texts(record.webBlocked),
    });
  }
  return out;
}

/** The website list that takes effect: the one of the current website rule. */
export function currentWebList(profile: Pick<FocusProfile, "webMode" | "webAllowed" | "webBlocked">): string[] {
  return profile.webMode === "allowlist" ? profile.webAllowed : profile.webBlocked;
}
