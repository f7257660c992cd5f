// The table service under /rest/v1/<table>: the filters, selections, single-row reads, updates and deletes
// that the front end sends, under the students' row visibility; errors in the table service's JSON shape.
import { empty, json, tableError } from "./reply.mjs";
import { TABLES } from "./schema.mjs";
import { mayDelete, mayUpdate, readerFor } from "./visibility.mjs";

const SINGLE = "application/vnd.pgrst.object+json";
const RESERVED = new Set(["select", "order", "limit", "offset", "columns", "on_conflict"]);

class QueryError extends Error {
  constructor(reply) {
    super("query error");
    this.reply = reply;
  }
}

const parseError = (what) => new QueryError(tableError(400, "PGRST100", `failed to parse ${what}`));
const noColumn = (table, column) =>
  new QueryError(tableError(400, "42703", `column ${table}.${column} does not exist`));

/**
 * @param {import("./world.mjs").World} world
 * @param {string} table
 * @param {{method: string, query: URLSearchParams, headers: object, json: unknown}} req
 * @param {string | null} user the signed-in student, or null for the publishable key alone
 */
export function handleTable(world, table, req, user) {
  if (!(table in TABLES)) {
    return tableError(404, "PGRST205", `Could not find the table 'public.${table}' in the schema cache`);
  }
  try {
    const query = readQuery(table, req.query);
    const canRead = readerFor(world.tables, user);
    const visible = (row) => canRead(table, row) && query.filters.every((filter) => filter(row));
    switch (req.method) {
      case "GET":
      case "HEAD":
        return answerRows(table, req, query, world.tables.select(table, visible));
      case "PATCH":
        return updateRows(world, table, req, query, visible, user);
      case "DELETE":
        return deleteRows(world, table, req, query, visible, user);
      case "POST":
      case "PUT":
        return tableError(403, "42501", `new row violates row-level security policy for table "${table}"`);
      default:
        return tableError(405, "PGRST117", `Unsupported HTTP method: ${req.method}`);
    }
  } catch (error) {
    if (error instanceof QueryError) return error.reply;
    throw error;
  }
}

function updateRows(world, table, req, query, visible, user) {
  const changes = req.json;
  if (changes === null || typeof changes !== "object" || Array.isArray(changes)) {
    return tableError(400, "PGRST102", "Empty or invalid json");
  }
  for (const column of Object.keys(changes)) {
    if (!(column in TABLES[table].columns)) {
      return tableError(400, "PGRST204", `Could not find the '${column}' column of '${table}' in the schema cache`);
    }
  }
  // Rows the student may not change stay as they are and are not reported, as under row-level security.
  const ids = new Set(
    world.tables.select(table, (row) => visible(row) && mayUpdate(table, row, user, changes)).map((r) => r.id),
  );
  const changed = ids.size === 0 ? [] : world.tables.update(table, (row) => ids.has(row.id), changes);
  return writeAnswer(table, req, query, changed);
}

function deleteRows(world, table, req, query, visible, user) {
  const removed = world.tables.remove(table, (row) => visible(row) && mayDelete(table, row, user));
  return writeAnswer(table, req, query, removed);
}

function writeAnswer(table, req, query, rows) {
  const prefer = String(req.headers.prefer ?? "");
  if (!prefer.includes("return=representation")) return empty(204);
  return answerRows(table, req, query, rows);
}

function answerRows(table, req, query, rows) {
  let result = rows;
  if (query.order) result = [...result].sort(query.order);
  result = result.slice(query.offset, query.limit === undefined ? undefined : query.offset + query.limit);
  const projected = result.map((row) => project(row, query.columns));
  const range = { "content-range": projected.length ? `0-${projected.length - 1}/*` : "*/*" };
  if (String(req.headers.accept ?? "").includes(SINGLE)) {
    if (projected.length !== 1) {
      return tableError(
        406,
        "PGRST116",
        "JSON object requested, multiple (or no) rows returned",
        `The result contains ${projected.length} rows`,
      );
    }
    return json(200, projected[0], range);
  }
  return json(200, projected, range);
}

function project(row, columns) {
  if (!columns) return row;
  return Object.fromEntries(columns.map((c) => [c, row[c]]));
}

function readQuery(table, params) {
  const columns = readSelect(table, params.get("select"));
  const filters = [];
  for (const [name, value] of params) {
    if (RESERVED.has(name)) continue;
    if (!(name in TABLES[table].columns)) throw noColumn(table, name);
    filters.push(readFilter(name, value));
  }
  const limit = params.has("limit") ? readCount(params.get("limit"), "limit") : undefined;
  const offset = params.has("offset") ? readCount(params.get("offset"), "offset") : 0;
  const order = params.has("order") ? readOrder(table, params.get("order")) : null;
  return { columns, filters, limit, offset, order };
}

function readSelect(table, select) {
  if (select === null || select === "*") return null;
  const columns = select.split(",");
  for (const column of columns) {
    if (!/^[a-z_][a-z0-9_]*$/.test(column))
      throw parseError(`select (${select}): only plain columns are supported here`);
    if (!(column in TABLES[table].columns)) throw noColumn(table, column);
  }
  return columns;
}

function readCount(text, what) {
  if (!/^\d+$/.test(text)) throw parseError(`${what} (${text})`);
  return Number(text);
}

function readOrder(table, text) {
  const keys = text.split(",").map((part) => {
    const [column, direction = "asc"] = part.split(".");
    if (!(column in TABLES[table].columns)) throw noColumn(table, column);
    if (direction !== "asc" && direction !== "desc") throw parseError(`order (${text})`);
    return { column, sign: direction === "asc" ? 1 : -1 };
  });
  return (a, b) => {
    for (const { column, sign } of keys) {
      const c = compare(a[column], b[column]);
      if (c !== 0) return sign * c;
    }
    return 0;
  };
}

/** The text a cell is compared as, the way the database prints it. */
function cellText(value) {
  if (value === null || value === undefined) return null;
  if (typeof value === "object") return JSON.stringify(value);
  return String(value);
}

function compare(a, b) {
  if (a === b) return 0;
  if (a === null || a === undefined) return 1;
  if (b === null || b === undefined) return -1;
  if (typeof a === "number" && typeof b === "number") return a - b;
  return String(a) < String(b) ? -1 : 1;
}

function readFilter(column, raw) {
  const negated = raw.startsWith("not.");
  const text = negated ? raw.slice(4) : raw;
  const dot = text.indexOf(".");
  if (dot < 0) throw parseError(`filter (${column}=${raw})`);
  const op = text.slice(0, dot);
  const operand = text.slice(dot + 1);
  const test = operatorTest(op, operand, column, raw);
  return negated ? (row) => !test(row[column]) : (row) => test(row[column]);
}

function operatorTest(op, operand, column, raw) {
  const ordered = (accept) => (cell) => {
    if (cell === null || cell === undefined) return false;
    return accept(typeof cell === "number" ? cell - Number(operand) : compare(cellText(cell), operand));
  };
  switch (op) {
    case "eq":
      return (cell) => cellText(cell) === operand;
    case "neq":
      return (cell) => cell !== null && cell !== undefined && cellText(cell) !== operand;
    case "gt":
      return ordered((c) => c > 0);
    case "gte":
      return ordered((c) => c >= 0);
    case "lt":
      return ordered((c) => c < 0);
    case "lte":
      return ordered((c) => c <= 0);
    case "in": {
      if (!operand.startsWith("(") || !operand.endsWith(")")) throw parseError(`filter (${column}=${raw})`);
      const values = splitList(operand.slice(1, -1));
      return (cell) => values.includes(cellText(cell));
    }
    case "is":
      if (operand === "null") return (cell) => cell === null || cell === undefined;
      if (operand === "true") return (cell) => cell === true;
      if (operand === "false") return (cell) => cell === false;
      throw parseError(`filter (${column}=${raw})`);
    default:
      throw parseError(`filter (${column}=${raw}): operator ${op} is not supported here`);
  }
}

function splitList(text) {
  if (text === "") return [];
  const values = [];
  let current = "";
  let quoted = false;
  for (const ch of text) {
    if (ch === '"') quoted = !quoted;
    else if (ch === "," && !quoted) {
      values.push(current);
      current = "";
    } else current += ch;
  }
  values.push(current);
  return values;
}
