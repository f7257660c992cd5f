// The German phrases that describe a profile's rules.
import type { Mode } from "../../domain/types";

export interface Noun {
  singular: string;
  plural: string;
}

export const APP_NOUN: Noun = { singular: "App", plural: "Apps" };
export const WEBSITE_NOUN: Noun = { singular: "Webseite", plural: "Webseiten" };

export interface Rule {
  mode: Mode;
  count: number;
}

export const modeWord = (mode: Mode) => (mode === "allowlist" ? "erlaubt" : "blockiert");

export function countPhrase(count: number, noun: Noun): string {
  if (count === 0) return `Keine ${noun.plural}`;
  if (count === 1) return `1 ${noun.singular}`;
  return `${count} ${noun.plural}`;
}

export function rulePhrase(rule: Rule, noun: Noun): string {
  return `${countPhrase(rule.count, noun)} ${modeWord(rule.mode)}`;
}

const lowerFirst = (text: string) => text.charAt(0).toLowerCase() + text.slice(1);

/** One line for an app rule and a website rule, either of which may be absent. */
export function rulesSummary(apps: Rule | null, websites: Rule | null): string {
  if (!apps && !websites) return "";
  if (!websites) return rulePhrase(apps!, APP_NOUN);
  if (!apps) return rulePhrase(websites, WEBSITE_NOUN);
  if (apps.mode !== websites.mode) return `${rulePhrase(apps, APP_NOUN)} · ${rulePhrase(websites, WEBSITE_NOUN)}`;
  if (apps.count === 0 && websites.count === 0) {
    return `Keine ${APP_NOUN.plural} oder ${WEBSITE_NOUN.plural} ${modeWord(apps.mode)}`;
  }
  return `${countPhrase(apps.count, APP_NOUN)} und ${lowerFirst(countPhrase(websites.count, WEBSITE_NOUN))} ${modeWord(apps.mode)}`;
}

/** The editor's one-line summary of the apps section; `count` is the number of distinct apps. */
export function appsSectionSummary(mode: Mode, count: number): string {
  if (mode === "blocklist") return count === 0 ? "Alle offen" : `${count} gesperrt`;
  return count === 0 ? "Alle gesperrt" : `${count} erlaubt`;
}

/** The editor's one-line summary of the websites section; `count` is the length of the current list. */
export function websitesSectionSummary(mode: Mode, count: number): string {
  if (mode === "allowlist") return count === 0 ? "Alle gesperrt" : `Nur ${count} erlaubt`;
  return count === 0 ? "Alle offen" : `Offen, ${count} gesperrt`;
}

export function rulesTabTitle(mode: Mode, noun: Noun): string {
  return `${mode === "allowlist" ? "Erlaubte" : "Blockierte"} ${noun.plural}`;
}

/** The two lines the rules overview shows for a rule without entries. */
export function rulesEmptyState(mode: Mode, noun: Noun): [string, string] {
  return [
    `Keine ${noun.plural} sind ${modeWord(mode)}.`,
    mode === "allowlist" ? `Alle ${noun.plural} sind gesperrt.` : `Es wird keine ${noun.singular} gesperrt.`,
  ];
}
