// The public tables: their columns with the database types that change notices name, and the columns a
// row refers to other rows by.

const PROFILE_COLUMNS = {
  id: "text",
  name: "text",
  description: "text",
  color: "text",
  icon_name: "text",
  app_mode: "text",
  app_exceptions: "_text",
  web_mode: "text",
  web_allowed: "_text",
  web_blocked: "_text",
  app_source: "text",
  ipad_vaults: "_text",
};

/** @type {Record<string, {columns: Record<string, string>, defaults?: Record<string, unknown>}>} */
export const TABLES = {
  users: {
    columns: { id: "uuid", first_name: "text", last_name: "text" },
  },
  profiles: {
    columns: { ...PROFILE_COLUMNS, user_id: "uuid", created_at: "timestamptz" },
    defaults: {
      app_mode: "blocklist",
      web_mode: "blocklist",
      app_exceptions: [],
      web_allowed: [],
      web_blocked: [],
      ipad_vaults: [],
    },
  },
  teacher_profiles: {
    columns: { ...PROFILE_COLUMNS },
    defaults: {
      app_mode: "allowlist",
      web_mode: "blocklist",
      app_exceptions: [],
      web_allowed: [],
      web_blocked: [],
      ipad_vaults: [],
    },
  },
  classes: {
    columns: { id: "uuid", name: "text", color: "text", teacher: "text", join_code: "text", schedule_version: "int8" },
    defaults: { schedule_version: 1 },
  },
  class_memberships: {
    columns: { id: "uuid", class_id: "uuid", student_id: "uuid", auto_join: "bool", created_at: "timestamptz" },
    defaults: { auto_join: false },
  },
  class_schedules: {
    columns: {
      id: "uuid",
      class_id: "uuid",
      profile_id: "text",
      day: "int4",
      start_time: "time",
      end_time: "time",
      timezone: "text",
    },
    defaults: { timezone: "Europe/Zurich" },
  },
  class_pauses: {
    columns: { id: "uuid", class_id: "uuid", starts_on: "date", ends_on: "date" },
  },
  live_sessions: {
    columns: {
      id: "uuid",
      class_id: "uuid",
      status: "text",
      profile_id: "text",
      duration_minutes: "int4",
      started_at: "timestamptz",
      ends_at: "timestamptz",
      ended_at: "timestamptz",
      schedule_id: "uuid",
      scheduled_start_at: "timestamptz",
    },
    defaults: { status: "running" },
  },
  session_participants: {
    columns: {
      id: "uuid",
      session_id: "uuid",
      student_id: "uuid",
      state: "text",
      invite_revision: "int4",
      invited_at: "timestamptz",
      client_version: "text",
    },
    defaults: { state: "invited", invite_revision: 1 },
  },
};

/** Columns that name another row; a seed may fill them with a key of the same seed call. */
export const REFERENCE_COLUMNS = ["class_id", "student_id", "user_id", "profile_id", "session_id", "schedule_id"];

export const tableNames = () => Object.keys(TABLES);

/** The column list a change notice carries. */
export function columnsOf(table) {
  return Object.entries(TABLES[table].columns).map(([name, type]) => ({ name, type }));
}
