// The control API under /__control/: JSON over HTTP for tests and runs by hand. It sends no CORS headers
// and refuses any request that carries an Origin, so no page can call it.
import { completeAuthorization } from "./auth.mjs";
import { json } from "./reply.mjs";
import { TABLES } from "./schema.mjs";
import { seed } from "./seed.mjs";
import * as teacher from "./teacher.mjs";

export const CONTROL_PREFIX = "/__control";

const TEACHER_ACTIONS = {
  "start-session": teacher.startSession,
  "renew-invitation": teacher.renewInvitation,
  "end-session": teacher.endSession,
  "update-session": teacher.updateSession,
  "update-class": teacher.updateClass,
  "add-member": teacher.addMember,
  "drop-member": teacher.dropMember,
};

const bad = (message) => json(400, { error: message });

/**
 * @param {import("./world.mjs").World} world
 * @param {import("./realtime.mjs").Realtime} realtime
 */
export function handleControl(world, realtime, req) {
  if (req.headers.origin !== undefined) return json(403, { error: "the control API does not answer pages" });
  const route = req.path.slice(CONTROL_PREFIX.length);
  const q = (name) => req.query.get(name) ?? undefined;
  const body = req.json ?? {};
  if (req.method === "POST" && (body === null || typeof body !== "object" || Array.isArray(body)))
    return bad("the body is a JSON object");
  try {
    switch (`${req.method} ${route}`) {
      case "POST /seed":
        return json(200, seed(world, body));
      case "GET /mail": {
        const mail = world.accounts.lastMail(q("email"));
        return mail ? json(200, mail) : json(404, { error: `no code was sent to ${q("email")}` });
      }
      case "POST /oauth": {
        const done = completeAuthorization(world, body);
        return done.error ? bad(done.error) : json(200, done);
      }
      case "POST /auth/session": {
        const account = world.accounts.byId(body.student_id);
        if (!account) return bad(`no student ${body.student_id}`);
        return json(
          200,
          world.accounts.startSession(account, body.access_token_seconds ?? world.accounts.accessTokenSeconds),
        );
      }
      case "POST /auth/revoke":
        if (!world.accounts.byId(body.student_id)) return bad(`no student ${body.student_id}`);
        world.accounts.revoke(body.student_id, "global");
        return json(200, { ok: true });
      case "GET /clock":
        return json(200, { now: world.clock.iso(), offset_ms: world.clock.offsetMs });
      case "POST /clock":
        if (!Number.isFinite(body.offset_ms)) return bad("offset_ms is a number");
        world.clock.offsetMs = body.offset_ms;
        return json(200, { now: world.clock.iso(), offset_ms: world.clock.offsetMs });
      case "POST /script":
        return json(200, { id: world.scripts.add(body) });
      case "POST /unscript":
        return json(200, { removed: world.scripts.remove(body.id) });
      case "GET /scripts":
        return json(200, world.scripts.list());
      case "POST /release":
        return json(200, { released: world.scripts.release(body.hold) });
      case "GET /requests":
        return json(200, {
          next: world.recorder.requests.length,
          requests: world.recorder.requestsSince({
            since: q("since"),
            path: q("path"),
            fn: q("function"),
            method: q("method"),
          }),
        });
      case "GET /realtime":
        return json(200, {
          sockets: realtime.describe(),
          next: world.recorder.frames.length,
          frames: world.recorder.framesSince(q("since")),
          deliveries: world.recorder.deliveries,
        });
      case "GET /presence":
        if (!q("topic")) return bad("name the topic");
        return json(200, realtime.presenceOf(q("topic")));
      case "GET /rows":
        if (!(q("table") in TABLES)) return bad(`no table ${q("table")}`);
        return json(200, world.tables.select(q("table")));
      case "GET /devices":
        return json(200, world.devices.list());
      case "POST /drop-realtime":
        return json(200, { dropped: realtime.dropAll() });
      default: {
        const action =
          req.method === "POST" && route.startsWith("/teacher/") && TEACHER_ACTIONS[route.slice("/teacher/".length)];
        if (action) return json(200, action(world, body));
        return json(404, { error: `no control call ${req.method} ${req.path}` });
      }
    }
  } catch (error) {
    return bad(error.message);
  }
}
