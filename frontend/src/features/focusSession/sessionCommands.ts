// The commands that put a profile's rules into force for a self-started session, in the order they are sent.
import type { FocusProfile, LockType } from "../../domain/types";
import type { CommandArgs } from "../../native/commands";
import { resolveWebDomains } from "../profiles/domains";

export const MAX_SESSION_MINUTES = 240;

export type StartCommand =
  | { command: "start_allowlist_mode"; args: CommandArgs<"start_allowlist_mode"> }
  | { command: "start_blocklist_mode"; args: CommandArgs<"start_blocklist_mode"> }
  | { command: "start_website_blocking"; args: CommandArgs<"start_website_blocking"> };

export function clampMinutes(minutes: number): number {
  if (!Number.isFinite(minutes)) return 1;
  return Math.min(Math.max(Math.round(minutes), 1), MAX_SESSION_MINUTES);
}

/**
 * An app allowlist is always sent (an empty one blocks every unprotected program); an empty app blocklist would block
 * nothing. A website allowlist is always sent with the sign-in domains; an empty website blocklist is not.
 */
export function sessionCommands(profile: FocusProfile, timerSeconds: number, lockType: LockType): StartCommand[] {
  const commands: StartCommand[] = [];
  const apps = [...profile.appExceptions];
  if (profile.appMode === "allowlist") {
    commands.push({ command: "start_allowlist_mode", args: { allowedApps: apps, timerSeconds, lockType } });
  } else if (apps.length > 0) {
    commands.push({ command: "start_blocklist_mode", args: { blockedApps: apps, timerSeconds, lockType } });
  }
  const domains = resolveWebDomains(profile.webMode, profile.webAllowed, profile.webBlocked);
  if (domains.length > 0 || profile.webMode === "allowlist") {
    commands.push({ command: "start_website_blocking", args: { mode: profile.webMode, domains } });
  }
  return commands;
}
