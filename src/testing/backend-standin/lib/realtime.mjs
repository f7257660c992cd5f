// Realtime at /realtime/v1/websocket in the protocol the pinned client speaks (version "1.0.0": one JSON
// object per frame with topic, event, payload, ref and join_ref): heartbeats, joins with database-change
// bindings, access-token updates, leaving, presence and broadcast. Every table write becomes a change notice
// for each matching binding of each subscriber who may read the row.
import { randomBytes, randomUUID } from "node:crypto";
import { WebSocketServer } from "ws";
import { columnsOf, TABLES } from "./schema.mjs";
import { classesOf, readerFor } from "./visibility.mjs";

export const PROTOCOL_VERSION = "1.0.0";
export const SOCKET_PATH = "/realtime/v1/websocket";
const PRESENCE_PREFIX = "session-presence:";

class JoinRefused extends Error {}

export class Realtime {
  #server = new WebSocketServer({ noServer: true });
  #connections = [];
  #presence = new Map(); // topic -> Map(connection id -> {key, meta})
  #nextBindingId = 1;

  /** @param {import("./world.mjs").World} world */
  constructor(world) {
    this.world = world;
    world.tables.onChange((change) => this.#deliverChange(change));
  }

  /**
   * Takes over an upgrade request for the socket path; gives the status it answered (101 when accepted).
   */
  upgrade(req, socket, head, query) {
    if (query.get("apikey") !== this.world.publishableKey) return refuseUpgrade(socket, 401, "Invalid API key");
    if (query.get("vsn") !== PROTOCOL_VERSION)
      return refuseUpgrade(socket, 400, `unsupported protocol version ${query.get("vsn")}`);
    this.#server.handleUpgrade(req, socket, head, (ws) => this.#attach(ws));
    return 101;
  }

  /** Closes every socket, as a lost network would. */
  dropAll() {
    let count = 0;
    for (const connection of this.#connections) {
      if (!connection.open) continue;
      connection.ws.terminate();
      count += 1;
    }
    return count;
  }

  close() {
    this.dropAll();
    this.#server.close();
  }

  /** The sockets with their joined topics, for the control API. */
  describe() {
    return this.#connections.map((c) => ({
      id: c.id,
      open: c.open,
      opened_at: c.openedAt,
      channels: [...c.channels.values()].map((m) => ({
        topic: m.topic,
        user: m.user,
        presence_key: m.presenceKey,
        bindings: m.bindings.map(({ id, event, schema, table, filter }) => ({ id, event, schema, table, filter })),
      })),
    }));
  }

  /** The presence state of TOPIC ("realtime:" prefix optional): key -> metas. */
  presenceOf(topic) {
    const full = topic.startsWith("realtime:") ? topic : `realtime:${topic}`;
    return stateMessage(this.#presence.get(full));
  }

  #attach(ws) {
    const connection = {
      id: this.#connections.length + 1,
      ws,
      open: true,
      openedAt: this.world.clock.iso(),
      channels: new Map(),
    };
    this.#connections.push(connection);
    ws.on("message", (data) => this.#receive(connection, data.toString("utf8")));
    ws.on("close", () => {
      connection.open = false;
      for (const topic of [...connection.channels.keys()]) this.#leave(connection, topic);
    });
    ws.on("error", () => {});
  }

  #receive(connection, text) {
    let frame = null;
    try {
      frame = JSON.parse(text);
    } catch {
      // Recorded as it came; nothing to answer.
    }
    this.world.recorder.addFrame({ socket: connection.id, at: this.world.clock.iso(), text, frame });
    if (!frame || typeof frame !== "object" || typeof frame.topic !== "string") return;
    const { topic, event } = frame;
    const payload = frame.payload && typeof frame.payload === "object" ? frame.payload : {};
    if (topic === "phoenix" && event === "heartbeat") return this.#reply(connection, frame, "ok", {});
    if (event === "phx_join") return this.#join(connection, frame, payload);
    const membership = connection.channels.get(topic);
    if (!membership) return this.#reply(connection, frame, "error", { reason: "unmatched topic" });
    switch (event) {
      case "phx_leave":
        this.#leave(connection, topic);
        return this.#reply(connection, frame, "ok", {});
      case "access_token":
        return this.#updateToken(connection, membership, frame, payload.access_token);
      case "presence":
        return this.#presenceEvent(connection, membership, frame, payload);
      case "broadcast":
        return this.#broadcast(connection, membership, frame, payload);
      default:
        return this.#reply(connection, frame, "error", { reason: `unknown event ${event}` });
    }
  }

  #join(connection, frame, payload) {
    const { topic } = frame;
    try {
      if (!topic.startsWith("realtime:")) throw new JoinRefused(`unknown topic ${topic}`);
      const config = payload.config ?? {};
      if (config.private) throw new JoinRefused("private channels are not served here");
      const user = this.#userOf(payload.access_token);
      this.#checkPresenceTopic(topic.slice("realtime:".length), user);
      const bindings = (config.postgres_changes ?? []).map((b) => this.#binding(b));
      // A join without a student's token would read none of the rows it asks for; saying so finds the client
      // that joined before it knew the token.
      if (bindings.length > 0 && !user) throw new JoinRefused("Unauthorized: table changes need a signed-in student");
      if (connection.channels.has(topic)) this.#leave(connection, topic);
      const membership = {
        topic,
        joinRef: frame.join_ref ?? frame.ref,
        user,
        bindings,
        presenceKey: config.presence?.key || randomUUID(),
        broadcastSelf: config.broadcast?.self === true,
      };
      connection.channels.set(topic, membership);
      this.#reply(connection, frame, "ok", {
        postgres_changes: bindings.map(({ id, event, schema, table, filter }) => ({
          id,
          event,
          schema,
          table,
          filter,
        })),
      });
      if (config.presence?.enabled) {
        this.#send(connection, {
          topic,
          event: "presence_state",
          payload: stateMessage(this.#presence.get(topic)),
          ref: null,
        });
      }
    } catch (error) {
      if (!(error instanceof JoinRefused)) throw error;
      this.#reply(connection, frame, "error", { reason: error.message });
    }
  }

  #userOf(token) {
    if (token === undefined || token === null || token === this.world.publishableKey) return null;
    const read = this.world.accounts.readAccessToken(token);
    if (read.error)
      throw new JoinRefused(read.reason === "expired" ? "Token has expired" : `Invalid token: ${read.error}`);
    return read.account.id;
  }

  // A session's presence channel admits only students of that session's class.
  #checkPresenceTopic(name, user) {
    if (!name.startsWith(PRESENCE_PREFIX)) return;
    const session = this.world.tables.byId("live_sessions", name.slice(PRESENCE_PREFIX.length));
    if (!user || !session || !classesOf(this.world.tables, user).has(session.class_id)) {
      throw new JoinRefused("Unauthorized: only students of the session's class join its presence");
    }
  }

  #binding({ event, schema, table, filter }) {
    if (!["*", "INSERT", "UPDATE", "DELETE"].includes(event)) throw new JoinRefused(`unknown change event ${event}`);
    if (schema !== "public" || !(table in TABLES)) throw new JoinRefused(`no table ${schema}.${table}`);
    return { id: this.#nextBindingId++, event, schema, table, filter, accepts: changeFilter(table, filter) };
  }

  #updateToken(connection, membership, frame, token) {
    try {
      membership.user = this.#userOf(token);
    } catch (error) {
      if (!(error instanceof JoinRefused)) throw error;
      const { topic } = membership;
      this.#send(connection, {
        topic,
        event: "system",
        payload: { status: "error", extension: "system", message: error.message, channel: topic.slice(9) },
        ref: null,
      });
      this.#leave(connection, topic);
      this.#send(connection, {
        topic,
        event: "phx_close",
        payload: {},
        ref: membership.joinRef,
        join_ref: membership.joinRef,
      });
    }
  }

  #presenceEvent(connection, membership, frame, payload) {
    const { topic } = membership;
    if (payload.event === "track") {
      const meta = { ...(payload.payload ?? {}), phx_ref: randomBytes(12).toString("base64url") };
      const state = this.#presence.get(topic) ?? new Map();
      this.#presence.set(topic, state);
      const before = state.get(connection.id);
      state.set(connection.id, { key: membership.presenceKey, meta });
      this.#presenceDiff(topic, { key: membership.presenceKey, meta }, before);
      return this.#reply(connection, frame, "ok", {});
    }
    if (payload.event === "untrack") {
      this.#untrack(connection, topic);
      return this.#reply(connection, frame, "ok", {});
    }
    return this.#reply(connection, frame, "error", { reason: `unknown presence event ${payload.event}` });
  }

  #broadcast(connection, membership, frame, payload) {
    const message = { topic: membership.topic, event: "broadcast", payload, ref: null };
    for (const other of this.#connections) {
      if (!other.open || !other.channels.has(membership.topic)) continue;
      if (other === connection && !membership.broadcastSelf) continue;
      this.#send(other, message);
    }
    this.#reply(connection, frame, "ok", {});
  }

  #leave(connection, topic) {
    this.#untrack(connection, topic);
    connection.channels.delete(topic);
  }

  #untrack(connection, topic) {
    const state = this.#presence.get(topic);
    const before = state?.get(connection.id);
    if (!before) return;
    state.delete(connection.id);
    this.#presenceDiff(topic, null, before);
  }

  #presenceDiff(topic, joined, left) {
    const payload = {
      joins: joined ? { [joined.key]: { metas: [joined.meta] } } : {},
      leaves: left ? { [left.key]: { metas: [left.meta] } } : {},
    };
    for (const connection of this.#connections) {
      if (connection.open && connection.channels.has(topic))
        this.#send(connection, { topic, event: "presence_diff", payload, ref: null });
    }
  }

  #deliverChange(change) {
    const data = {
      schema: change.schema,
      table: change.table,
      commit_timestamp: change.commit_timestamp,
      type: change.type,
      columns: columnsOf(change.table),
      ...(change.record ? { record: change.record } : {}),
      ...(change.old_record ? { old_record: change.old_record } : {}),
      errors: null,
    };
    for (const connection of this.#connections) {
      if (!connection.open) continue;
      for (const membership of connection.channels.values()) {
        const ids = membership.bindings
          .filter((b) => b.table === change.table && (b.event === "*" || b.event === change.type) && b.accepts(change))
          .map((b) => b.id);
        if (ids.length === 0) continue;
        const canRead = readerFor(this.world.tables, membership.user);
        if (!canRead(change.table, change.record) && !canRead(change.table, change.old_record)) continue;
        this.#send(connection, {
          topic: membership.topic,
          event: "postgres_changes",
          payload: { ids, data },
          ref: null,
        });
        this.world.recorder.addDelivery({
          socket: connection.id,
          at: this.world.clock.iso(),
          topic: membership.topic,
          user: membership.user,
          table: change.table,
          type: change.type,
        });
      }
    }
  }

  #reply(connection, frame, status, response) {
    this.#send(connection, {
      topic: frame.topic,
      event: "phx_reply",
      payload: { status, response },
      ref: frame.ref ?? null,
      join_ref: frame.join_ref ?? null,
    });
  }

  #send(connection, message) {
    if (connection.open && connection.ws.readyState === connection.ws.OPEN) connection.ws.send(JSON.stringify(message));
  }
}

function refuseUpgrade(socket, status, message) {
  const body = JSON.stringify({ message });
  socket.end(
    `HTTP/1.1 ${status} ${status === 401 ? "Unauthorized" : "Bad Request"}\r\ncontent-type: application/json\r\ncontent-length: ${Buffer.byteLength(body)}\r\nconnection: close\r\n\r\n${body}`,
  );
  return status;
}

function stateMessage(state) {
  const message = {};
  for (const { key, meta } of state?.values() ?? []) (message[key] ??= { metas: [] }).metas.push(meta);
  return message;
}

const CHANGE_OPS = {
  eq: (cell, value) => String(cell) === value,
  neq: (cell, value) => String(cell) !== value,
  in: (cell, value) =>
    value
      .replace(/^\(|\)$/g, "")
      .split(",")
      .includes(String(cell)),
};

/** A change filter such as "student_id=eq.<id>", tested on the new row (the old one for a deletion). */
function changeFilter(table, filter) {
  if (filter === undefined) return () => true;
  const match = /^([a-z_][a-z0-9_]*)=([a-z]+)\.(.*)$/.exec(String(filter));
  if (!match || !(match[1] in TABLES[table].columns) || !CHANGE_OPS[match[2]]) {
    throw new JoinRefused(`unsupported change filter ${filter}`);
  }
  const [, column, op, value] = match;
  return (change) => {
    const row = change.record ?? change.old_record;
    return row[column] !== null && row[column] !== undefined && CHANGE_OPS[op](row[column], value);
  };
}
