// Replies as plain values: handlers return them, the HTTP layer writes them and the record keeps them.

/** @typedef {{status: number, headers?: Record<string, string>, json?: unknown, body?: string}} Reply */

/** @returns {Reply} */
export const json = (status, value, headers = {}) => ({ status, json: value, headers });

/** @returns {Reply} */
export const empty = (status, headers = {}) => ({ status, headers });

/** @returns {Reply} */
export const text = (status, body, headers = {}) => ({
  status,
  body,
  headers: { "content-type": "text/plain; charset=utf-8", ...headers },
});

/** An error in the table service's shape. */
export const tableError = (status, code, message, details = null, hint = null) =>
  json(status, { code, details, hint, message });

/** An error in the auth service's shape. */
export const authError = (status, errorCode, msg) => json(status, { code: status, error_code: errorCode, msg });

/** A remote function that raised: the table service answers 400 with the raised text. */
export const raised = (message) => tableError(400, "P0001", message);

export const invalidApiKey = () =>
  json(401, { message: "Invalid API key", hint: "Double check your Supabase `anon` or `service_role` API key." });
