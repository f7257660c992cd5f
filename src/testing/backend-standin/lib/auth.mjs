// The auth service under /auth/v1, as the pinned client calls it: health, e-mail codes, the password and
// PKCE grants, refresh, the current user, metadata updates and sign-out. OAuth authorisation is completed
// by the control API, in the place of the provider's sign-in page.
import { authError, empty, json, text } from "./reply.mjs";

export const OAUTH_PROVIDERS = ["google", "azure"];

const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);

/**
 * @param {import("./world.mjs").World} world
 * @param {{method: string, path: string, query: URLSearchParams, json: unknown, caller: object}} req
 */
export function handleAuth(world, req) {
  const route = `${req.method} ${req.path.slice("/auth/v1".length)}`;
  switch (route) {
    case "GET /health":
      return json(200, {
        version: "backend-standin",
        name: "GoTrue",
        description: "local stand-in of the auth service",
      });
    case "POST /otp":
      return requestCode(world, req.json);
    case "POST /verify":
      return verifyCode(world, req.json);
    case "POST /token":
      return grant(world, req.query.get("grant_type"), req.json);
    case "GET /user":
      return withUser(req, (account) => json(200, world.accounts.user(account)));
    case "PUT /user":
      return withUser(req, (account) => updateUser(world, account, req.json));
    case "POST /logout":
      return withUser(
        req,
        (account, claims) => signOut(world, account, claims, req.query.get("scope") ?? "global"),
        true,
      );
    case "GET /authorize":
      return authorizePage(req.query);
    default:
      return authError(404, "not_found", `no such auth path: ${req.method} ${req.path}`);
  }
}

function requestCode(world, body) {
  if (!isObject(body) || typeof body.email !== "string" || !body.email.includes("@")) {
    return authError(400, "validation_failed", "Unable to validate email address: invalid format");
  }
  let account = world.accounts.byEmail(body.email);
  if (!account) {
    if (body.create_user === false) return authError(422, "otp_disabled", "Signups not allowed for otp");
    account = world.createStudent({
      email: body.email,
      provider: "email",
      userMetadata: isObject(body.data) ? body.data : {},
    });
  }
  world.accounts.mailCode(account.email);
  return json(200, {});
}

function verifyCode(world, body) {
  if (!isObject(body) || body.type !== "email" || typeof body.email !== "string") {
    return authError(400, "validation_failed", "Verify requires an email, a token and the type email");
  }
  const account = world.accounts.byEmail(body.email);
  if (!account || !world.accounts.takeCode(account.email, body.token)) {
    return authError(403, "otp_expired", "Token has expired or is invalid");
  }
  account.email_confirmed_at ??= world.clock.iso();
  return json(200, world.accounts.startSession(account));
}

function grant(world, type, body) {
  if (!isObject(body)) return authError(400, "validation_failed", "Could not read the request body");
  switch (type) {
    case "password": {
      const account = world.accounts.byEmail(body.email);
      if (!account || account.password === null || account.password !== body.password) {
        return authError(400, "invalid_credentials", "Invalid login credentials");
      }
      return json(200, world.accounts.startSession(account));
    }
    case "pkce": {
      const exchanged = world.accounts.exchangeCode(body.auth_code, body.code_verifier);
      if (exchanged.error) return authError(exchanged.status, exchanged.code, exchanged.error);
      return json(200, world.accounts.startSession(exchanged.account));
    }
    case "refresh_token": {
      const refreshed = world.accounts.refresh(body.refresh_token);
      if (refreshed.error) return authError(400, refreshed.code, refreshed.error);
      return json(200, refreshed.session);
    }
    default:
      return authError(400, "validation_failed", `unsupported grant_type ${type}`);
  }
}

function withUser(req, then, tolerateMissingUser = false) {
  const { caller } = req;
  if (caller.kind === "user") return then(caller.account, caller.claims);
  if (caller.kind === "refused" && caller.reason === "no_user" && tolerateMissingUser) return empty(204);
  if (caller.kind === "refused" && caller.reason === "no_user") return authError(403, "user_not_found", caller.error);
  if (caller.kind === "refused") return authError(403, "bad_jwt", caller.error);
  return authError(401, "no_authorization", "This endpoint requires a Bearer token");
}

function updateUser(world, account, body) {
  if (!isObject(body)) return authError(400, "validation_failed", "Could not read the request body");
  if (body.data !== undefined) {
    if (!isObject(body.data)) return authError(400, "validation_failed", "data must be an object");
    account.user_metadata = { ...account.user_metadata, ...body.data };
  }
  if (typeof body.password === "string") account.password = body.password;
  account.updated_at = world.clock.iso();
  return json(200, world.accounts.user(account));
}

function signOut(world, account, claims, scope) {
  if (!["global", "local", "others"].includes(scope))
    return authError(400, "validation_failed", `unknown scope ${scope}`);
  world.accounts.revoke(account.id, scope, claims.session_id);
  return empty(204);
}

// A browser that opens the authorisation address by itself lands here; in tests the control API signs in
// at the provider instead.
function authorizePage(query) {
  const provider = query.get("provider");
  if (!OAUTH_PROVIDERS.includes(provider)) {
    return authError(400, "validation_failed", "Unsupported provider: provider is not enabled");
  }
  return text(200, `Backend stand-in: sign-in with ${provider} is completed through POST /__control/oauth.\n`);
}

/**
 * What the provider's sign-in and the auth service's callback make of an authorisation address: the
 * redirect to `redirect_to` with a code for the named account, or with the provider's error.
 * @returns {{location: string} | {error: string}}
 */
export function completeAuthorization(
  world,
  { url, student, email, user_metadata, created_at, error, error_description },
) {
  let address;
  try {
    address = new URL(url);
  } catch {
    return { error: "url is not an address" };
  }
  if (!address.pathname.endsWith("/auth/v1/authorize")) return { error: "url is not the authorisation address" };
  const query = address.searchParams;
  const provider = query.get("provider");
  if (!OAUTH_PROVIDERS.includes(provider)) return { error: `unsupported provider ${provider}` };
  const redirectTo = query.get("redirect_to");
  let target;
  try {
    target = new URL(redirectTo);
  } catch {
    return { error: "the authorisation address has no redirect_to" };
  }
  if (error !== undefined) {
    target.searchParams.set("error", error);
    if (error_description !== undefined) target.searchParams.set("error_description", error_description);
    return { location: target.href };
  }
  const challenge = query.get("code_challenge");
  if (!challenge) return { error: "the authorisation address carries no PKCE challenge" };
  let account = student !== undefined ? world.accounts.byId(student) : world.accounts.byEmail(email);
  if (!account && student !== undefined) return { error: `no student ${student}` };
  if (!account) {
    if (typeof email !== "string") return { error: "name the student or the e-mail address that signs in" };
    account = world.createStudent({ email, provider, createdAt: created_at, userMetadata: user_metadata ?? {} });
  }
  target.searchParams.set("code", world.accounts.oauthCode(account, challenge, query.get("code_challenge_method")));
  return { location: target.href };
}
