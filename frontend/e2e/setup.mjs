// The run-level setup of the end-to-end tests: one backend stand-in, the test bundle built once against it and
// served. The runner (run.mjs) makes one for the whole run and hands its addresses to the test files in the
// environment; a test file started alone makes its own.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Control } from "../../src/testing/backend-standin/client.mjs";
import { buildTestApp } from "./build.mjs";
import { serveStatic, startBackendStandIn } from "./standIns.mjs";

export const RUN_VARIABLES = {
  appOrigin: "VANTORO_E2E_APP_URL",
  backendUrl: "VANTORO_E2E_BACKEND_URL",
  controlUrl: "VANTORO_E2E_CONTROL_URL",
};

/** Starts the stand-in, builds the test bundle against it and serves it. */
export async function startRun() {
  const standIn = await startBackendStandIn();
  const appDir = mkdtempSync(join(tmpdir(), "vantoro-e2e-"));
  try {
    buildTestApp(appDir, standIn.url);
    const app = await serveStatic(appDir);
    return {
      appOrigin: app.origin,
      backendUrl: standIn.url,
      controlUrl: standIn.controlUrl,
      control: standIn.control,
      close: async () => {
        await app.close();
        await standIn.stop();
        rmSync(appDir, { recursive: true, force: true });
      },
    };
  } catch (error) {
    await standIn.stop();
    rmSync(appDir, { recursive: true, force: true });
    throw error;
  }
}

/** The run's addresses as environment variables for the test files. */
export function runEnvironment(run) {
  return Object.fromEntries(Object.entries(RUN_VARIABLES).map(([key, name]) => [name, run[key]]));
}

/** The runner's run, from the environment, or null when a test file runs alone. */
export function runFromEnvironment(env = process.env) {
  const values = Object.fromEntries(Object.entries(RUN_VARIABLES).map(([key, name]) => [key, env[name]]));
  if (Object.values(values).some((value) => !value)) return null;
  return { ...values, control: new Control(values.controlUrl), close: async () => {} };
}
