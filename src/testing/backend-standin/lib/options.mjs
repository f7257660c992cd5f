// The command line: [--port N] [--publishable-key K] [--access-token-seconds S] [--scenario FILE]
// [--log-requests].
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

export const DEFAULT_ACCESS_TOKEN_SECONDS = 3600;
const E2E_SETTINGS = fileURLToPath(new URL("../../../../frontend/.env.e2e", import.meta.url));

export class UsageError extends Error {}

/** The publishable key the front end's test build uses. */
export function defaultPublishableKey() {
  let text;
  try {
    text = readFileSync(E2E_SETTINGS, "utf8");
  } catch (error) {
    throw new UsageError(`cannot read the default key from ${E2E_SETTINGS}: ${error.message}; pass --publishable-key`);
  }
  const match = /^VITE_BACKEND_PUBLISHABLE_KEY=(.+)$/m.exec(text);
  if (!match) throw new UsageError(`${E2E_SETTINGS} names no VITE_BACKEND_PUBLISHABLE_KEY; pass --publishable-key`);
  return match[1].trim();
}

function wholeNumber(text, name, min, max) {
  if (!/^-?\d+$/.test(text ?? "") || Number(text) < min || Number(text) > max) {
    throw new UsageError(`${name} takes a whole number from ${min} to ${max}`);
  }
  return Number(text);
}

/** @returns {{port: number, publishableKey: string, accessTokenSeconds: number, scenario: string | null, logRequests: boolean}} */
export function parseOptions(args) {
  const options = {
    port: 0,
    publishableKey: null,
    accessTokenSeconds: DEFAULT_ACCESS_TOKEN_SECONDS,
    scenario: null,
    logRequests: false,
  };
  for (let i = 0; i < args.length; i += 1) {
    const arg = args[i];
    const value = () => {
      if (i + 1 >= args.length) throw new UsageError(`${arg} needs a value`);
      return args[++i];
    };
    switch (arg) {
      case "--port":
        options.port = wholeNumber(value(), "--port", 0, 65535);
        break;
      case "--publishable-key":
        options.publishableKey = value();
        if (options.publishableKey === "") throw new UsageError("--publishable-key needs a value");
        break;
      case "--access-token-seconds":
        options.accessTokenSeconds = wholeNumber(value(), "--access-token-seconds", 1, 31_536_000);
        break;
      case "--scenario":
        options.scenario = value();
        break;
      case "--log-requests":
        options.logRequests = true;
        break;
      default:
        throw new UsageError(`unknown argument ${arg} (the stand-in listens on 127.0.0.1 only)`);
    }
  }
  options.publishableKey ??= defaultPublishableKey();
  return options;
}
