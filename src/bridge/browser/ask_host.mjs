// Starts Debian's Chromium with a fresh profile and the test extension, sends native messages
// from the extension's service worker and prints each answer as one JSON line.
// Usage: node ask_host.mjs <chromium> <user-data-dir> <extension-dir> <message-json>...
import { chromium } from "playwright-core";

const [executablePath, userDataDir, extensionDir, ...messages] = process.argv.slice(2);

// No network for the browser: nothing may reach out while the test runs.
const args = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
  "--disable-quic",
  "--host-resolver-rules=MAP * ~NOTFOUND",
  `--disable-extensions-except=${extensionDir}`,
  `--load-extension=${extensionDir}`,
];

const context = await chromium.launchPersistentContext(userDataDir, {
  executablePath,
  headless: true,
  args,
  ignoreDefaultArgs: ["--disable-extensions"],
  timeout: 60_000,
});
let exitCode = 0;
try {
  let [worker] = context.serviceWorkers();
  if (!worker) worker = await context.waitForEvent("serviceworker", { timeout: 60_000 });
  for (const text of messages) {
    const message = JSON.parse(text);
    try {
      const answer = await worker.evaluate((m) => globalThis.askHost(m), message);
      process.stdout.write(JSON.stringify(answer) + "\n");
    } catch (error) {
      process.stdout.write(JSON.stringify({ host_error: String(error.message ?? error) }) + "\n");
    }
  }
} catch (error) {
  process.stderr.write(`browser test driver: ${error.stack ?? error}\n`);
  exitCode = 1;
} finally {
  await context.close();
}
process.exit(exitCode);
