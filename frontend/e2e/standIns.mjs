// Local stand-ins for everything outside the page: the backend, the analytics and crash-report
// ingest, and a static server for the built front end. Nothing leaves 127.0.0.1.
import { createReadStream, existsSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { gunzipSync } from "node:zlib";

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

/** One server for the backend, analytics and crash reports; it records what reaches it. */
export async function startBackend() {
  const received = [];
  const server = createServer((req, res) => {
    const headers = {
      "access-control-allow-origin": req.headers.origin ?? "*",
      "access-control-allow-headers": req.headers["access-control-request-headers"] ?? "*",
      "access-control-allow-methods": "GET,POST,PATCH,DELETE,OPTIONS",
      "content-type": "application/json",
    };
    if (req.method === "OPTIONS") {
      res.writeHead(204, headers);
      res.end();
      return;
    }
    const chunks = [];
    req.on("data", (chunk) => chunks.push(chunk));
    req.on("end", () => {
      const url = new URL(req.url, "http://x");
      const path = url.pathname;
      const raw = Buffer.concat(chunks);
      // The analytics client may gzip its batches.
      const body = (url.searchParams.get("compression") === "gzip-js" ? gunzipSync(raw) : raw).toString("utf8");
      received.push({ method: req.method, path, body });
      if (path === "/auth/v1/health") {
        res.writeHead(200, headers);
        res.end(JSON.stringify({ version: "stand-in", name: "GoTrue" }));
      } else if (path.startsWith("/rest/v1/")) {
        res.writeHead(200, headers);
        res.end("[]");
      } else {
        // Analytics and crash-report ingest, and anything else: accepted and recorded.
        res.writeHead(200, headers);
        res.end("{}");
      }
    });
  });
  const port = await listen(server);
  return {
    port,
    origin: `http://127.0.0.1:${port}`,
    received,
    close: () => new Promise((r) => server.close(r)),
  };
}
