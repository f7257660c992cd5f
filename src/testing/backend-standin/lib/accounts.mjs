// Accounts and what signs them in: mailed codes, OAuth codes with their PKCE challenge, sessions with
// rotating refresh tokens, and HS256 access tokens.
import { createHash, randomBytes, randomInt, randomUUID } from "node:crypto";
import { TokenSigner } from "./jwt.mjs";

export const CODE_LIFETIME_MS = 3_600_000;
export const OAUTH_CODE_LIFETIME_MS = 300_000;
export const PROVIDERS = ["email", "google", "azure"];
export const isMailCode = (code) => typeof code === "string" && /^\d{6}$/.test(code);

const normalEmail = (email) =>
  String(email ?? "")
    .trim()
    .toLowerCase();
const opaqueToken = () => randomBytes(24).toString("base64url");

export class Accounts {
  #byId = new Map();
  #codes = new Map(); // e-mail -> {code, expiresAt, used}
  #fixedCodes = new Map(); // e-mail -> the code every mail to it carries
  #oauth = new Map(); // code -> {accountId, challenge, method, expiresAt, used}
  #refresh = new Map(); // token -> {accountId, sessionId, state}
  #signer = new TokenSigner();

  /**
   * @param {import("./clock.mjs").Clock} clock
   * @param {number} accessTokenSeconds the lifetime of an access token when a call names none
   */
  constructor(clock, accessTokenSeconds) {
    this.clock = clock;
    this.accessTokenSeconds = accessTokenSeconds;
  }

  /** Creates an account; the e-mail address must be free. */
  create({ id, email, provider = "email", createdAt, userMetadata = {}, password, isDemo = false }) {
    const address = normalEmail(email);
    if (!address.includes("@")) throw new Error(`not an e-mail address: ${email}`);
    if (this.byEmail(address)) throw new Error(`an account with ${address} exists`);
    if (!PROVIDERS.includes(provider)) throw new Error(`unknown provider ${provider}`);
    const created = createdAt ?? this.clock.iso();
    const account = {
      id: id ?? randomUUID(),
      email: address,
      created_at: created,
      updated_at: created,
      email_confirmed_at: provider === "email" ? null : created,
      last_sign_in_at: null,
      provider,
      user_metadata: structuredClone(userMetadata),
      password: password ?? null,
      is_demo: Boolean(isDemo),
      student_role: false,
    };
    if (this.#byId.has(account.id)) throw new Error(`an account with id ${account.id} exists`);
    this.#byId.set(account.id, account);
    return account;
  }

  byId(id) {
    return this.#byId.get(id);
  }

  byEmail(email) {
    const address = normalEmail(email);
    return [...this.#byId.values()].find((a) => a.email === address);
  }

  /** Removes the account and everything that signs it in. */
  remove(id) {
    this.#byId.delete(id);
    for (const [token, entry] of this.#refresh) if (entry.accountId === id) this.#refresh.delete(token);
  }

  /** The user record as the auth service answers it. */
  user(account) {
    return {
      id: account.id,
      aud: "authenticated",
      role: "authenticated",
      email: account.email,
      email_confirmed_at: account.email_confirmed_at,
      phone: "",
      confirmed_at: account.email_confirmed_at,
      last_sign_in_at: account.last_sign_in_at,
      app_metadata: { provider: account.provider, providers: [account.provider] },
      user_metadata: structuredClone(account.user_metadata),
      identities: [],
      created_at: account.created_at,
      updated_at: account.updated_at,
      is_anonymous: false,
    };
  }

  /** A new session as a sign-in gives it; SECONDS may be negative for one that has already expired. */
  startSession(account, seconds = this.accessTokenSeconds) {
    account.last_sign_in_at = this.clock.iso();
    return this.#session(account, randomUUID(), seconds);
  }

  /**
   * Reads an access token.
   * @returns {{account: object, claims: object} | {error: string, reason: "malformed" | "signature" | "expired" | "no_user"}}
   */
  readAccessToken(token) {
    const read = this.#signer.verify(token);
    if (read.error) return { error: "invalid JWT: unable to parse or verify signature", reason: read.error };
    const { claims } = read;
    if (typeof claims.exp !== "number" || claims.exp <= this.clock.seconds()) {
      return { error: "invalid JWT: token is expired", reason: "expired" };
    }
    const account = this.#byId.get(claims.sub);
    if (!account) return { error: "User from sub claim in JWT does not exist", reason: "no_user" };
    return { account, claims };
  }

  /**
   * Exchanges a refresh token for a new session; each token counts once.
   * @returns {{session: object} | {error: string, code: string}}
   */
  refresh(token) {
    const entry = this.#refresh.get(token);
    const account = entry && this.#byId.get(entry.accountId);
    if (!entry || entry.state === "revoked" || !account) {
      return { error: "Invalid Refresh Token: Refresh Token Not Found", code: "refresh_token_not_found" };
    }
    if (entry.state === "used") {
      return { error: "Invalid Refresh Token: Already Used", code: "refresh_token_already_used" };
    }
    entry.state = "used";
    return { session: this.#session(account, entry.sessionId, this.accessTokenSeconds) };
  }

  /** Ends sessions of an account: SESSION_ID alone ("local"), all ("global") or all but it ("others"). */
  revoke(accountId, scope = "global", sessionId = null) {
    for (const entry of this.#refresh.values()) {
      if (entry.accountId !== accountId) continue;
      const own = entry.sessionId === sessionId;
      if (scope === "global" || (scope === "local" && own) || (scope === "others" && !own)) entry.state = "revoked";
    }
  }

  /** From now on every code mailed to EMAIL is CODE (six digits), so a run by hand can name it in advance. */
  fixMailCode(email, code) {
    if (!isMailCode(code)) throw new Error(`a mailed code has six digits, not ${code}`);
    this.#fixedCodes.set(normalEmail(email), code);
  }

  /** Mails a new code to the address; an earlier one stops counting. */
  mailCode(email) {
    const code = this.#fixedCodes.get(normalEmail(email)) ?? String(randomInt(0, 1_000_000)).padStart(6, "0");
    this.#codes.set(normalEmail(email), {
      code,
      expiresAt: this.clock.now() + CODE_LIFETIME_MS,
      used: false,
      sentAt: this.clock.iso(),
    });
    return code;
  }

  lastMail(email) {
    const entry = this.#codes.get(normalEmail(email));
    return entry ? { email: normalEmail(email), code: entry.code, sent_at: entry.sentAt } : null;
  }

  /** Whether CODE is the open code of the address; a code counts once. */
  takeCode(email, code) {
    const entry = this.#codes.get(normalEmail(email));
    if (!entry || entry.used || entry.code !== String(code ?? "").trim() || entry.expiresAt <= this.clock.now())
      return false;
    entry.used = true;
    return true;
  }

  /** An authorisation code for ACCOUNT, bound to the PKCE challenge of the attempt. */
  oauthCode(account, challenge, method) {
    const code = randomUUID();
    this.#oauth.set(code, {
      accountId: account.id,
      challenge,
      method,
      expiresAt: this.clock.now() + OAUTH_CODE_LIFETIME_MS,
      used: false,
    });
    return code;
  }

  /**
   * The PKCE exchange: the verifier must match the challenge; a code counts once.
   * @returns {{account: object} | {error: string, code: string, status: number}}
   */
  exchangeCode(code, verifier) {
    const entry = this.#oauth.get(code);
    if (!entry || entry.used) {
      return { status: 404, code: "flow_state_not_found", error: "invalid flow state, no valid flow state found" };
    }
    if (entry.expiresAt <= this.clock.now()) {
      return { status: 400, code: "flow_state_expired", error: "invalid flow state, flow state has expired" };
    }
    if (!verifierMatches(verifier, entry.challenge, entry.method)) {
      return {
        status: 403,
        code: "bad_code_verifier",
        error: "code challenge does not match previously saved code verifier",
      };
    }
    entry.used = true;
    const account = this.#byId.get(entry.accountId);
    if (!account) return { status: 404, code: "user_not_found", error: "User not found" };
    return { account };
  }

  #session(account, sessionId, seconds) {
    const now = this.clock.seconds();
    const expiresAt = now + seconds;
    const accessToken = this.#signer.sign({
      sub: account.id,
      email: account.email,
      role: "authenticated",
      aud: "authenticated",
      session_id: sessionId,
      iat: now,
      exp: expiresAt,
      is_anonymous: false,
    });
    const refreshToken = opaqueToken();
    this.#refresh.set(refreshToken, { accountId: account.id, sessionId, state: "live" });
    return {
      access_token: accessToken,
      token_type: "bearer",
      expires_in: seconds,
      expires_at: expiresAt,
      refresh_token: refreshToken,
      user: this.user(account),
    };
  }
}

function verifierMatches(verifier, challenge, method) {
  if (typeof verifier !== "string" || verifier === "" || typeof challenge !== "string") return false;
  if (String(method).toLowerCase() === "plain") return verifier === challenge;
  return createHash("sha256").update(verifier).digest("base64url") === challenge;
}
