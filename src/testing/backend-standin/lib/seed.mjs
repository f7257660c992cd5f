// Seeding: students and rows of the public tables, added to what is there. A row may carry a `key` of the
// test's own; later rows of the same call may name it in a reference column instead of the row's id.
import { randomInt } from "node:crypto";
import { isMailCode } from "./accounts.mjs";
import { REFERENCE_COLUMNS, TABLES } from "./schema.mjs";

/** The tables in the order rows are added, so that references point back. */
const SEED_ORDER = [
  "teacher_profiles",
  "classes",
  "class_memberships",
  "class_schedules",
  "class_pauses",
  "profiles",
  "live_sessions",
  "session_participants",
];
const STUDENT_FIELDS = [
  "key",
  "id",
  "email",
  "first_name",
  "last_name",
  "provider",
  "created_at",
  "password",
  "is_demo",
  "user_metadata",
  "mail_code",
];
const DEFAULT_LESSON_MINUTES = 45;

/**
 * @param {import("./world.mjs").World} world
 * @returns {{ids: Record<string, string>, students: object[]}}
 */
export function seed(world, input) {
  if (input === null || typeof input !== "object" || Array.isArray(input)) throw new Error("a seed is an object");
  for (const name of Object.keys(input)) {
    if (name !== "students" && !SEED_ORDER.includes(name)) throw new Error(`a seed has no part ${name}`);
  }
  checkRows(world, input);
  const ids = {};
  const students = (input.students ?? []).map((s) => addStudent(world, s, ids));
  for (const table of SEED_ORDER) {
    for (const given of input[table] ?? []) {
      const { key, ...values } = given;
      for (const column of REFERENCE_COLUMNS)
        if (typeof values[column] === "string" && values[column] in ids) values[column] = ids[values[column]];
      const row = world.tables.insert(table, completeRow(world, table, values));
      if (key !== undefined) ids[key] = row.id;
    }
  }
  return { ids, students };
}

function checkRows(world, input) {
  const emails = new Set();
  for (const student of input.students ?? []) {
    for (const field of Object.keys(student))
      if (!STUDENT_FIELDS.includes(field)) throw new Error(`a student has no field ${field}`);
    if (typeof student.email !== "string") throw new Error("every student has an e-mail address");
    if (student.mail_code !== undefined && !isMailCode(student.mail_code))
      throw new Error(`a mailed code is a text of six digits, not ${JSON.stringify(student.mail_code)}`);
    const email = student.email.trim().toLowerCase();
    if (emails.has(email) || world.accounts.byEmail(email)) throw new Error(`an account with ${email} exists`);
    emails.add(email);
  }
  for (const table of SEED_ORDER) {
    if (input[table] !== undefined && !Array.isArray(input[table])) throw new Error(`${table} is a list of rows`);
    for (const row of input[table] ?? []) {
      for (const column of Object.keys(row)) {
        if (column !== "key" && !(column in TABLES[table].columns)) throw new Error(`${table} has no column ${column}`);
      }
    }
  }
}

function addStudent(world, student, ids) {
  const names = { first_name: student.first_name ?? null, last_name: student.last_name ?? null };
  const account = world.createStudent({
    id: student.id,
    email: student.email,
    provider: student.provider,
    createdAt: student.created_at,
    password: student.password,
    isDemo: student.is_demo,
    firstName: names.first_name,
    lastName: names.last_name,
    userMetadata: student.user_metadata ?? Object.fromEntries(Object.entries(names).filter(([, v]) => v !== null)),
  });
  if (student.mail_code !== undefined) world.accounts.fixMailCode(account.email, student.mail_code);
  if (student.key !== undefined) ids[student.key] = account.id;
  return {
    key: student.key ?? null,
    id: account.id,
    email: account.email,
    session: world.accounts.startSession(account),
  };
}

function completeRow(world, table, values) {
  const row = { ...values };
  if (table === "classes") row.join_code ??= freeJoinCode(world);
  if (table === "live_sessions") {
    row.started_at ??= world.clock.iso();
    const start = Date.parse(row.started_at);
    if (row.ends_at == null)
      row.ends_at = new Date(start + (row.duration_minutes ?? DEFAULT_LESSON_MINUTES) * 60_000).toISOString();
    row.duration_minutes ??= Math.max(1, Math.round((Date.parse(row.ends_at) - start) / 60_000));
  }
  if (table === "session_participants") row.invited_at ??= world.clock.iso();
  return row;
}

export function freeJoinCode(world) {
  for (;;) {
    const code = Array.from({ length: 6 }, () => String.fromCharCode(65 + randomInt(26))).join("");
    if (!world.tables.find("classes", (c) => c.join_code === code)) return code;
  }
}
