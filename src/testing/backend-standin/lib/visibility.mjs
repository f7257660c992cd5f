// Which rows a signed-in student may read and change. The front end leaves its students' privacy to the
// backend (participations updated by row id, server profiles deleted by a client-given user id, change
// channels without filters), so these rules are enforced for every read, write and change notice: a client
// fault that reaches another student's rows fails in the tests instead of passing.

/** Ids of the classes STUDENT belongs to. */
export function classesOf(tables, student) {
  return new Set(tables.select("class_memberships", (m) => m.student_id === student).map((m) => m.class_id));
}

/** Ids of the teachers' profiles that the schedules or live sessions of CLASS_IDS name. */
function profilesUsedBy(tables, classIds) {
  const used = new Set();
  for (const rule of tables.select("class_schedules", (r) => classIds.has(r.class_id))) used.add(rule.profile_id);
  for (const session of tables.select("live_sessions", (s) => classIds.has(s.class_id))) used.add(session.profile_id);
  return used;
}

/**
 * A reader of rows for one caller; USER is the student's id, or null for a caller with only the
 * publishable key, who reads nothing.
 */
export function readerFor(tables, user) {
  if (!user) return () => false;
  let classIds;
  let teacherProfiles;
  const classes = () => (classIds ??= classesOf(tables, user));
  const rules = {
    users: (row) => row.id === user,
    profiles: (row) => row.user_id === user,
    class_memberships: (row) => row.student_id === user,
    session_participants: (row) => row.student_id === user,
    classes: (row) => classes().has(row.id),
    class_schedules: (row) => classes().has(row.class_id),
    class_pauses: (row) => classes().has(row.class_id),
    live_sessions: (row) => classes().has(row.class_id),
    teacher_profiles: (row) => (teacherProfiles ??= profilesUsedBy(tables, classes())).has(row.id),
  };
  return (table, row) => Boolean(row && rules[table]?.(row));
}

/**
 * Whether USER may change ROW of TABLE with CHANGES through the table service. Students change their own
 * names, delete their own server profiles and answer their own invitations while they are still open;
 * nothing else.
 */
export function mayUpdate(table, row, user, changes) {
  if (!user) return false;
  const columns = Object.keys(changes);
  switch (table) {
    case "users":
      return row.id === user && columns.every((c) => c === "first_name" || c === "last_name");
    case "session_participants":
      return (
        row.student_id === user &&
        row.state === "invited" &&
        columns.every((c) => c === "state" || c === "client_version") &&
        (changes.state === undefined || changes.state === "active" || changes.state === "ended")
      );
    default:
      return false;
  }
}

export function mayDelete(table, row, user) {
  return Boolean(user) && table === "profiles" && row.user_id === user;
}
