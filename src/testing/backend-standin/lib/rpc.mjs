// Remote functions under /rest/v1/rpc/<name>, and the edge function under /functions/v1/<name>.
import { DEVICE_FUNCTIONS } from "./device-functions.mjs";
import { json, tableError } from "./reply.mjs";
import { STUDENT_FUNCTIONS } from "./student-functions.mjs";

const FUNCTIONS = { ...STUDENT_FUNCTIONS, ...DEVICE_FUNCTIONS };

export const functionNames = () => Object.keys(FUNCTIONS);

/** The table service's answer to a token it refuses. */
export function refusedToken(caller) {
  return caller.reason === "expired"
    ? tableError(401, "PGRST303", "JWT expired")
    : tableError(401, "PGRST301", caller.error);
}

/**
 * @param {import("./world.mjs").World} world
 * @param {string} name
 * @param {{json: unknown, bodyText: string, caller: object}} req
 */
export function handleRpc(world, name, req) {
  const fn = FUNCTIONS[name];
  if (!fn) return tableError(404, "PGRST202", `Could not find the function public.${name} in the schema cache`);
  const args = req.bodyText === "" ? {} : req.json;
  if (args === null || typeof args !== "object" || Array.isArray(args)) {
    return tableError(400, "PGRST102", "Empty or invalid json");
  }
  const { caller } = req;
  if (caller.kind === "refused") return refusedToken(caller);
  if (fn.access === "user" && caller.kind !== "user") {
    return tableError(401, "42501", `permission denied for function ${name}`);
  }
  return fn.run(world, { args, student: caller.kind === "user" ? caller.account.id : null });
}

/** The edge function delete-account: removes the caller's account and everything of it. */
export function handleEdgeFunction(world, name, req) {
  if (name !== "delete-account") return json(404, { code: "NOT_FOUND", message: "Requested function was not found" });
  if (req.method !== "POST") return json(405, { error: "method not allowed" });
  const { caller } = req;
  if (caller.kind === "refused") return json(401, { code: 401, message: "Invalid JWT" });
  if (caller.kind !== "user") return json(401, { error: "not_signed_in" });
  world.deleteStudent(caller.account.id);
  return json(200, { ok: true });
}
