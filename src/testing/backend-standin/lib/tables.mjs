// The rows of the public tables in memory. Every write, whoever makes it (a client through the table
// service, a remote function, the control API acting as the teacher), goes through here and becomes one
// change notice per row for the realtime layer.
import { randomUUID } from "node:crypto";
import { TABLES } from "./schema.mjs";

export class TableError extends Error {}

const copy = (row) => structuredClone(row);

export class Tables {
  #rows = new Map(Object.keys(TABLES).map((name) => [name, []]));
  #listeners = new Set();

  /** @param {import("./clock.mjs").Clock} clock */
  constructor(clock) {
    this.clock = clock;
  }

  /** Calls LISTENER with {schema, table, type, commit_timestamp, record, old_record} for every change. */
  onChange(listener) {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  /** Copies of the rows of TABLE that PREDICATE accepts, in insertion order. */
  select(table, predicate = () => true) {
    return this.#table(table).filter(predicate).map(copy);
  }

  find(table, predicate) {
    const row = this.#table(table).find(predicate);
    return row ? copy(row) : undefined;
  }

  byId(table, id) {
    return this.find(table, (row) => row.id === id);
  }

  /** Adds one row; missing columns take their defaults or null, a missing id is drawn. */
  insert(table, values) {
    this.#checkColumns(table, values);
    const { columns, defaults = {} } = TABLES[table];
    const row = {};
    for (const column of Object.keys(columns)) {
      if (values[column] !== undefined) row[column] = copy(values[column]);
      else if (defaults[column] !== undefined) row[column] = copy(defaults[column]);
      else row[column] = null;
    }
    row.id ??= randomUUID();
    if ("created_at" in columns) row.created_at ??= this.clock.iso();
    if (this.#table(table).some((other) => other.id === row.id)) {
      throw new TableError(`duplicate key value violates unique constraint "${table}_pkey"`);
    }
    this.#table(table).push(row);
    this.#emit(table, "INSERT", row, null);
    return copy(row);
  }

  /** Changes the rows PREDICATE accepts; gives the changed rows as they are now. */
  update(table, predicate, changes) {
    this.#checkColumns(table, changes);
    if ("id" in changes) throw new TableError("the id of a row does not change");
    const changed = [];
    for (const row of this.#table(table)) {
      if (!predicate(row)) continue;
      const old = copy(row);
      for (const [column, value] of Object.entries(changes)) if (value !== undefined) row[column] = copy(value);
      changed.push(copy(row));
      this.#emit(table, "UPDATE", row, old);
    }
    return changed;
  }

  /** Removes the rows PREDICATE accepts; gives them. */
  remove(table, predicate) {
    const rows = this.#table(table);
    const removed = rows.filter(predicate);
    this.#rows.set(
      table,
      rows.filter((row) => !removed.includes(row)),
    );
    for (const row of removed) this.#emit(table, "DELETE", null, row);
    return removed.map(copy);
  }

  #table(table) {
    const rows = this.#rows.get(table);
    if (!rows) throw new TableError(`relation "public.${table}" does not exist`);
    return rows;
  }

  #checkColumns(table, values) {
    this.#table(table);
    for (const column of Object.keys(values)) {
      if (!(column in TABLES[table].columns))
        throw new TableError(`column "${column}" of relation "${table}" does not exist`);
    }
  }

  #emit(table, type, record, old) {
    const change = {
      schema: "public",
      table,
      type,
      commit_timestamp: this.clock.iso(),
      record: record ? copy(record) : null,
      old_record: old ? copy(old) : null,
    };
    for (const listener of this.#listeners) listener(change);
  }
}
