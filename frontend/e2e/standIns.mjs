// Local stand-ins for everything outside the page: a static server for the built front end, and the backend
// stand-in program (src/testing/backend-standin), which also takes the analytics and crash-report requests.
// Nothing leaves 127.0.0.1.
import { createReadStream, existsSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { startBackendStandIn as startProgram } from "../../src/testing/backend-standin/client.mjs";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
};

function listen(server) {
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port)));
}

/** Serves a build folder; every path that names no file gets index.html, as the desktop app does. */
export async function serveStatic(folder) {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    let file = join(folder, path);
    if (!file.startsWith(folder) || !existsSync(file) || statSync(file).isDirectory())
      file = join(folder, "index.html");
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  const port = await listen(server);
  return { port, origin: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) };
}

const STAND_IN_DIR = fileURLToPath(new URL("../../src/testing/backend-standin/", import.meta.url));

/** Starts the backend stand-in; gives its addresses, its control API and `stop()`. */
export function startBackendStandIn() {
  if (!existsSync(join(STAND_IN_DIR, "node_modules", "ws"))) {
    throw new Error("run npm ci in src/testing/backend-standin (scripts/test-frontend.sh does)");
  }
  return startProgram();
}
