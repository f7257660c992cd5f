// Tells consumer mail addresses from school and company addresses.

const PROVIDER_NAMES = new Set([
  "gmail",
  "googlemail",
  "hotmail",
  "outlook",
  "live",
  "msn",
  "icloud",
  "yahoo",
  "ymail",
  "rocketmail",
  "aol",
  "proton",
  "protonmail",
  "zoho",
  "fastmail",
  "gmx",
  "tutanota",
  "freenet",
  "t-online",
  "bluewin",
  "hispeed",
  "sunrise",
  "bluemail",
]);

const WHOLE_DOMAINS = new Set([
  "me.com",
  "mac.com",
  "mail.com",
  "web.de",
  "pm.me",
  "tuta.io",
  "tuta.com",
  "swissonline.ch",
  "quickline.ch",
  "upcmail.ch",
  "vtxmail.ch",
  "netplus.ch",
]);

function mailDomain(text: string): string | null {
  const at = text.lastIndexOf("@");
  const domain = (at >= 0 ? text.slice(at + 1) : text).trim().toLowerCase();
  if (domain === "") return null;
  if (at >= 0 && (!domain.includes(".") || domain.endsWith("."))) return null;
  return domain;
}

export function isPrivateEmailAddress(text: string): boolean {
  const domain = mailDomain(text);
  if (domain === null || !domain.includes(".")) return false;
  if (WHOLE_DOMAINS.has(domain)) return true;
  return PROVIDER_NAMES.has(domain.slice(0, domain.indexOf(".")));
}
