// Builds the front end: in test mode, pointed at the local stand-ins, or with the shipped settings.
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";

export const frontendDir = fileURLToPath(new URL("..", import.meta.url));

export function buildTestApp(outDir, backendOrigin, backendHost = "127.0.0.1") {
  const backendUrl = backendOrigin.replace("127.0.0.1", backendHost);
  execFileSync("npx", ["vite", "build", "--mode", "e2e", "--outDir", outDir, "--emptyOutDir", "--logLevel", "warn"], {
    cwd: frontendDir,
    stdio: "inherit",
    env: {
      ...process.env,
      VITE_BACKEND_URL: backendUrl,
      VITE_ANALYTICS_HOST: `${backendOrigin}/ingest`,
      VITE_CRASH_DSN: `http://0123456789abcdef0123456789abcdef@${new URL(backendOrigin).host}/1`,
      VITE_WEBSITE_URL: `${backendOrigin}/site`,
    },
  });
}

/**
 * Builds the shipped bundle from the settings files alone: VITE_ variables of the calling environment are left out.
 * SETTINGS (VITE_ names) stand in for what a release sets when it is built.
 */
export function buildProductionApp(outDir, settings = {}) {
  const env = {
    ...Object.fromEntries(Object.entries(process.env).filter(([name]) => !name.startsWith("VITE_"))),
    ...settings,
  };
  execFileSync("npx", ["vite", "build", "--outDir", outDir, "--emptyOutDir", "--logLevel", "warn"], {
    cwd: frontendDir,
    stdio: "inherit",
    env,
  });
}
