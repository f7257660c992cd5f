// HS256 access tokens, signed with a secret drawn when the stand-in starts.
import { createHmac, randomBytes, timingSafeEqual } from "node:crypto";

const base64url = (data) => Buffer.from(data).toString("base64url");

export class TokenSigner {
  #secret = randomBytes(32);

  sign(claims) {
    const head = base64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));
    const body = base64url(JSON.stringify(claims));
    return `${head}.${body}.${this.#mac(`${head}.${body}`)}`;
  }

  /**
   * Reads a token this stand-in signed.
   * @returns {{claims: object} | {error: "malformed" | "signature"}}
   */
  verify(token) {
    const parts = typeof token === "string" ? token.split(".") : [];
    if (parts.length !== 3) return { error: "malformed" };
    const expected = Buffer.from(this.#mac(`${parts[0]}.${parts[1]}`));
    const given = Buffer.from(parts[2]);
    if (given.length !== expected.length || !timingSafeEqual(given, expected)) return { error: "signature" };
    try {
      const claims = JSON.parse(Buffer.from(parts[1], "base64url").toString("utf8"));
      return claims && typeof claims === "object" ? { claims } : { error: "malformed" };
    } catch {
      return { error: "malformed" };
    }
  }

  #mac(text) {
    return createHmac("sha256", this.#secret).update(text).digest("base64url");
  }
}
