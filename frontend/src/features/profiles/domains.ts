// Website entries: typed domains, and the list a session sends.
import signInDomains from "@shared-rules/sign_in_domains.json";
import type { Mode } from "../../domain/types";

/** Hosts of the Microsoft, Google and Apple sign-in pages; every website allowlist lets them through. */
export const SIGN_IN_DOMAINS: readonly string[] = signInDomains;

const LABEL = /^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$/;
const TOP_LABEL = /^[a-z]{2,}$/;

/** A domain the student typed (also a whole address), as a list entry; null when it is none. */
export function parseDomain(text: string): string | null {
  let host = text.trim().toLowerCase();
  if (host === "") return null;
  const scheme = host.indexOf("://");
  if (scheme >= 0) host = host.slice(scheme + 3);
  const end = host.search(/[/?#:]/);
  if (end >= 0) host = host.slice(0, end);
  if (host.startsWith("www.")) host = host.slice(4);
  const labels = host.split(".");
  if (labels.length < 2) return null;
  if (!labels.every((label) => LABEL.test(label))) return null;
  return TOP_LABEL.test(labels[labels.length - 1]) ? host : null;
}

/** The domains a session with this website rule sends. */
export function resolveWebDomains(
  webMode: Mode,
  webAllowed: readonly string[],
  webBlocked: readonly string[],
): string[] {
  if (webMode === "blocklist") return [...webBlocked];
  return [...new Set([...webAllowed, ...SIGN_IN_DOMAINS])];
}
