// The one HTTP server on 127.0.0.1: the backend's paths, the analytics, crash-report and product-site paths
// the test build points at, realtime, and the control API. Every request is recorded; scripted replies come
// before the computed answer.
import { createServer } from "node:http";
import { gunzipSync } from "node:zlib";
import { handleAuth } from "./auth.mjs";
import { identify, recordedCaller } from "./caller.mjs";
import { CONTROL_PREFIX, handleControl } from "./control.mjs";
import { Realtime, SOCKET_PATH } from "./realtime.mjs";
import { invalidApiKey, json } from "./reply.mjs";
import { handleTable } from "./rest.mjs";
import { handleEdgeFunction, handleRpc, refusedToken } from "./rpc.mjs";
import { World } from "./world.mjs";

export const HOST = "127.0.0.1";
const MAX_BODY_BYTES = 16 << 20;
const RECORDED_HEADERS = ["apikey", "authorization", "content-type"];

const isLoopback = (address) => /^(::ffff:)?127\./.test(address ?? "") || address === "::1";

/**
 * Starts the stand-in.
 * @param {{port?: number, publishableKey: string, accessTokenSeconds: number, onRequest?: (entry: object) => void}} options
 */
export async function startStandIn({ port = 0, publishableKey, accessTokenSeconds, onRequest }) {
  const world = new World({ publishableKey, accessTokenSeconds, onRequest });
  const realtime = new Realtime(world);
  const server = createServer((req, res) => {
    if (!isLoopback(req.socket.remoteAddress)) return req.socket.destroy();
    readBody(req).then(
      (raw) => serve(world, realtime, req, res, raw),
      () => req.socket.destroy(),
    );
  });
  // Every socket, upgraded ones too, so that closing never waits for a client.
  const sockets = new Set();
  let closing = false;
  server.on("upgrade", (req, socket, head) =>
    closing ? socket.destroy() : upgrade(world, realtime, req, socket, head),
  );
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.once("close", () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, HOST, resolve);
  });
  const url = `http://${HOST}:${server.address().port}`;
  return {
    world,
    url,
    controlUrl: `${url}${CONTROL_PREFIX}`,
    close: () =>
      new Promise((resolve) => {
        closing = true;
        realtime.close();
        server.close(() => resolve());
        for (const socket of sockets) socket.destroy();
      }),
  };
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on("data", (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) reject(new Error("body too large"));
      else chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

function upgrade(world, realtime, req, socket, head) {
  const url = new URL(req.url, "http://stand-in");
  const entry = world.recorder.addRequest(describe(world, req, url, Buffer.alloc(0), identify(world, req.headers)));
  if (!isLoopback(req.socket.remoteAddress) || url.pathname !== SOCKET_PATH) {
    socket.destroy();
    return world.recorder.finishRequest(entry, 0);
  }
  world.recorder.finishRequest(entry, realtime.upgrade(req, socket, head, url.searchParams));
}

/** What the record keeps of a request. */
function describe(world, req, url, raw, caller) {
  // The analytics client may gzip its batches.
  const gzipped = url.searchParams.get("compression") === "gzip-js" || req.headers["content-encoding"] === "gzip";
  let bodyText = raw.toString("utf8");
  if (gzipped && raw.length > 0) {
    try {
      bodyText = gunzipSync(raw).toString("utf8");
    } catch {
      // Kept as it came.
    }
  }
  let body = null;
  try {
    body = bodyText === "" ? null : JSON.parse(bodyText);
  } catch {
    // Not JSON; the text stays.
  }
  const fn = /^\/(?:rest\/v1\/rpc|functions\/v1)\/([^/]+)$/.exec(url.pathname)?.[1];
  return {
    at: world.clock.iso(),
    method: req.method,
    path: url.pathname,
    query: Object.fromEntries(url.searchParams),
    headers: Object.fromEntries(
      RECORDED_HEADERS.filter((h) => req.headers[h] !== undefined).map((h) => [h, req.headers[h]]),
    ),
    caller: recordedCaller(caller, body),
    ...(fn ? { function: fn } : {}),
    body: bodyText,
    json: body,
  };
}

async function serve(world, realtime, req, res, raw) {
  const url = new URL(req.url, "http://stand-in");
  if (url.pathname.startsWith(`${CONTROL_PREFIX}/`)) {
    let body = null;
    try {
      body = raw.length ? JSON.parse(raw.toString("utf8")) : null;
    } catch {
      return write(res, json(400, { error: "the body is not JSON" }), {});
    }
    const reply = handleControl(world, realtime, {
      method: req.method,
      path: url.pathname,
      query: url.searchParams,
      headers: req.headers,
      json: body,
    });
    return write(res, reply, {});
  }
  const caller = identify(world, req.headers);
  const entry = world.recorder.addRequest(describe(world, req, url, raw, caller));
  const cors = corsHeaders(req);
  if (req.method === "OPTIONS") {
    write(res, { status: 204 }, cors);
    return world.recorder.finishRequest(entry, 204);
  }
  const request = {
    method: req.method,
    path: url.pathname,
    query: url.searchParams,
    headers: req.headers,
    bodyText: entry.body,
    json: entry.json,
    caller,
    function: entry.function,
  };
  let reply;
  const scripted = world.scripts.take({
    method: req.method,
    path: url.pathname,
    function: entry.function,
    student: caller.kind === "user" ? caller.account.id : undefined,
    device: typeof entry.json?.p_device_token === "string" ? entry.json.p_device_token : undefined,
  });
  if (scripted) {
    if (scripted.delayMs) await new Promise((resolve) => setTimeout(resolve, scripted.delayMs));
    if (scripted.hold !== undefined) await world.scripts.hold(scripted.hold);
    if (scripted.drop) {
      req.socket.destroy();
      return world.recorder.finishRequest(entry, 0);
    }
    if (scripted.status !== undefined || scripted.json !== undefined || scripted.body !== undefined) {
      reply = {
        status: scripted.status ?? 200,
        headers: scripted.headers ?? {},
        json: scripted.json,
        body: scripted.body,
      };
      if (reply.json !== undefined) reply.headers = { "content-type": "application/json", ...reply.headers };
    }
  }
  try {
    reply ??= answer(world, request);
  } catch (error) {
    console.error(`backend stand-in: ${req.method} ${url.pathname}:`, error);
    reply = json(500, { message: `stand-in fault: ${error.message}` });
  }
  write(res, reply, cors);
  world.recorder.finishRequest(entry, reply.status);
}

/** The computed answer for everything outside the control API. */
function answer(world, req) {
  const { path } = req;
  if (path.startsWith("/ingest/") || /^\/api\/[^/]+\/envelope\/$/.test(path) || path.startsWith("/site/")) {
    // Analytics, crash reports and the product site: accepted, recorded, answered as their services do.
    return json(200, {});
  }
  const backend = path.startsWith("/auth/v1/") || path.startsWith("/rest/v1/") || path.startsWith("/functions/v1/");
  if (!backend) return json(404, { message: `the backend stand-in has no path ${path}` });
  if (req.headers.apikey !== world.publishableKey) return invalidApiKey();
  if (path.startsWith("/auth/v1/")) return handleAuth(world, req);
  if (path.startsWith("/functions/v1/")) return handleEdgeFunction(world, path.slice("/functions/v1/".length), req);
  if (path.startsWith("/rest/v1/rpc/")) return handleRpc(world, path.slice("/rest/v1/rpc/".length), req);
  if (req.caller.kind === "refused") return refusedToken(req.caller);
  const table = path.slice("/rest/v1/".length);
  return handleTable(world, table, req, req.caller.kind === "user" ? req.caller.account.id : null);
}

function corsHeaders(req) {
  return {
    "access-control-allow-origin": req.headers.origin ?? "*",
    "access-control-allow-headers": req.headers["access-control-request-headers"] ?? "*",
    "access-control-allow-methods": "GET,POST,PUT,PATCH,DELETE,OPTIONS",
    "access-control-expose-headers": "content-range",
  };
}

function write(res, reply, extraHeaders) {
  const headers = { ...extraHeaders, ...(reply.headers ?? {}) };
  let body = "";
  if (reply.json !== undefined) {
    body = JSON.stringify(reply.json);
    headers["content-type"] ??= "application/json; charset=utf-8";
  } else if (reply.body !== undefined) {
    body = reply.body;
  }
  res.writeHead(reply.status, headers);
  res.end(body);
}
