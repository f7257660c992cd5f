// Who a request speaks for: the publishable key alone, a signed-in user (an access token this stand-in
// issued), or a token that is refused.

export function bearerOf(headers) {
  const value = headers.authorization;
  if (typeof value !== "string") return null;
  const match = /^Bearer\s+(\S+)\s*$/i.exec(value);
  return match ? match[1] : null;
}

/**
 * @returns {{kind: "none"} | {kind: "key"} | {kind: "user", account: object, claims: object} |
 *   {kind: "refused", reason: string, error: string}}
 */
export function identify(world, headers) {
  const bearer = bearerOf(headers);
  if (bearer === null) return headers.apikey === world.publishableKey ? { kind: "key" } : { kind: "none" };
  if (bearer === world.publishableKey) return { kind: "key" };
  const read = world.accounts.readAccessToken(bearer);
  if (read.error) return { kind: "refused", reason: read.reason, error: read.error };
  return { kind: "user", account: read.account, claims: read.claims };
}

/** The caller as the record names it. */
export function recordedCaller(caller, body) {
  if (body && typeof body === "object" && typeof body.p_device_token === "string") {
    return { kind: "device", token: body.p_device_token };
  }
  switch (caller.kind) {
    case "user":
      return { kind: "user", id: caller.account.id };
    case "refused":
      return { kind: "refused", reason: caller.reason };
    default:
      return { kind: caller.kind };
  }
}
