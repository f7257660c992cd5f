// The plan's pieces of the end-to-end tests: a school of two classes with their teachers' profiles and weekly
// lessons seeded at the stand-in, the fake native layer with its plan and decision models, and the page clock.

/** The page's clock: Monday 14 December 2026, 09:00 in Zurich (the page runs in that zone). */
export const MONDAY_0900 = new Date("2026-12-14T09:00:00+01:00");

/** An instant on Monday 14 December 2026 at a Zurich time, or `days` later. */
export const zurich = (time, days = 0) =>
  new Date(Date.parse(`2026-12-14T${time}:00+01:00`) + days * 86_400_000).toISOString();

/** The fake's setup: profile store, plan and decision models on; `stored` plans as the service keeps them. */
export const planFake = ({ stored, detected = [] } = {}) => ({
  profileStore: {},
  plan: stored ? { stored } : {},
  results: { get_installed_apps: detected },
});

export const MATHE_PROFILE = {
  name: "Mathe-Prüfung",
  description: "Nur Rechner und GeoGebra",
  app_mode: "allowlist",
  app_exceptions: ["calculatorapp.exe", "geogebra.exe"],
  web_mode: "allowlist",
  web_allowed: ["geogebra.org"],
};

export const LESEN_PROFILE = {
  name: "Lesen",
  app_mode: "blocklist",
  app_exceptions: ["steam.exe", "spotify.exe"],
  web_mode: "blocklist",
  web_blocked: ["youtube.com", "tiktok.com"],
};

/**
 * Seeds two classes for STUDENT (unless `member` is false): "3a Mathematik" (Monday 10:00–10:45, Wednesday
 * 08:00–08:45) and "4b Deutsch" without a colour (Monday 13:30–15:00, Friday 14:00–14:45); `extra` adds rows.
 * Gives the seeded ids and the classes' join codes.
 */
export async function seedSchool(control, student, { member = true, prefix = "" } = {}) {
  const name = (text) => `${prefix}${text}`;
  const { ids } = await control.seed({
    teacher_profiles: [
      { key: "mathe", ...MATHE_PROFILE },
      { key: "lesen", ...LESEN_PROFILE },
    ],
    classes: [
      { key: "c1", name: name("3a Mathematik"), color: "green", teacher: "Frau Keller" },
      { key: "c2", name: name("4b Deutsch"), teacher: "Herr Brun" },
    ],
    class_memberships: member
      ? [
          { class_id: "c1", student_id: student.id },
          { class_id: "c2", student_id: student.id },
        ]
      : [],
    class_schedules: [
      { key: "mo1", class_id: "c1", profile_id: "mathe", day: 1, start_time: "10:00", end_time: "10:45" },
      { key: "we1", class_id: "c1", profile_id: "mathe", day: 3, start_time: "08:00", end_time: "08:45" },
      { key: "mo2", class_id: "c2", profile_id: "lesen", day: 1, start_time: "13:30", end_time: "15:00" },
      { key: "fr2", class_id: "c2", profile_id: "lesen", day: 5, start_time: "14:00", end_time: "14:45" },
    ],
  });
  const classes = await control.rows("classes");
  const codeOf = (id) => classes.find((c) => c.id === id)?.join_code;
  return { ids, codes: { c1: codeOf(ids.c1), c2: codeOf(ids.c2) } };
}

/** The occurrence key of a lesson: the schedule id and the start. */
export const lessonKey = (scheduleId, start) => `${scheduleId}:${start}`;

/** The teacher's live session for IDS' Monday lesson of "3a Mathematik", started now; gives the session row. */
export async function startPlannedLiveLesson(control, ids) {
  const now = new Date();
  now.setUTCSeconds(0, 0);
  const { session } = await control.teacher("start-session", {
    class_id: ids.c1,
    profile_id: ids.mathe,
    duration_minutes: 45,
    schedule_id: ids.mo1,
    scheduled_start_at: now.toISOString(),
  });
  return session;
}
