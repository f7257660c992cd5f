#!/usr/bin/env node
// The backend stand-in: one local server for the front end's and the service's tests.
//   node main.mjs [--port N] [--publishable-key K] [--access-token-seconds S] [--scenario FILE] [--log-requests]
// Prints one JSON line {"url", "controlUrl", "publishableKey"} when ready, then (with --log-requests) one
// JSON line per request; ends when its standard input closes or on SIGTERM.
import { parseOptions, UsageError } from "./lib/options.mjs";
import { applyScenario, ScenarioError } from "./lib/scenario.mjs";
import { startStandIn } from "./lib/server.mjs";

function fail(message) {
  process.stderr.write(`backend stand-in: ${message}\n`);
  process.exit(2);
}

let options;
try {
  options = parseOptions(process.argv.slice(2));
} catch (error) {
  if (error instanceof UsageError) fail(error.message);
  throw error;
}

const standIn = await startStandIn({
  port: options.port,
  publishableKey: options.publishableKey,
  accessTokenSeconds: options.accessTokenSeconds,
  onRequest: options.logRequests ? (entry) => process.stdout.write(`${JSON.stringify(entry)}\n`) : undefined,
}).catch((error) => fail(`cannot listen: ${error.message}`));

if (options.scenario) {
  try {
    applyScenario(standIn.world, options.scenario);
  } catch (error) {
    if (error instanceof ScenarioError) fail(error.message);
    throw error;
  }
}

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  await standIn.close();
  process.exit(0);
}
process.stdin.on("end", stop);
process.stdin.on("close", stop);
process.stdin.on("error", stop);
process.stdin.resume();
process.on("SIGTERM", stop);
process.on("SIGINT", stop);

process.stdout.write(
  `${JSON.stringify({ url: standIn.url, controlUrl: standIn.controlUrl, publishableKey: options.publishableKey })}\n`,
);
