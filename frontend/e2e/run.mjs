// The end-to-end runner: one backend stand-in for the run, the test bundle built once against it and served,
// then every e2e/*.e2e.mjs file in parallel under `node --test`, with both addresses in the environment.
//   node e2e/run.mjs [node --test options] [test files]
import { spawn } from "node:child_process";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { frontendDir } from "./build.mjs";
import { runEnvironment, startRun } from "./setup.mjs";

const args = process.argv.slice(2);
const options = args.filter((arg) => arg.startsWith("--"));
const named = args.filter((arg) => !arg.startsWith("--"));
const e2eDir = join(frontendDir, "e2e");
const files =
  named.length > 0
    ? named
    : readdirSync(e2eDir)
        .filter((name) => name.endsWith(".e2e.mjs"))
        .sort()
        .map((name) => join(e2eDir, name));

const run = await startRun();
let code = 1;
try {
  const tests = spawn(process.execPath, ["--test", ...options, ...files], {
    cwd: frontendDir,
    stdio: "inherit",
    env: { ...process.env, ...runEnvironment(run) },
  });
  const stop = () => tests.kill("SIGTERM");
  process.once("SIGINT", stop);
  process.once("SIGTERM", stop);
  code = await new Promise((resolve) => tests.once("exit", (status, signal) => resolve(status ?? (signal ? 1 : 0))));
} finally {
  await run.close();
}
process.exit(code);
