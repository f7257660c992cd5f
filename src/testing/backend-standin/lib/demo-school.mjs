// The demo school of a local run (scripts/run.sh --local): one teacher's class with a weekly schedule, one
// student who signs in with a mailed code named in advance, and the class session the teacher starts and ends.
import { randomInt } from "node:crypto";

export const DEMO_STUDENT = { email: "mia.muster@schule.example.ch", first_name: "Mia", last_name: "Muster" };
export const DEMO_CLASS = {
  id: "3b000000-0000-4000-8000-00000000c1a5",
  name: "3b Mathematik",
  color: "green",
  teacher: "Frau Keller",
};
export const DEMO_PROFILE = {
  id: "3b000000-0000-4000-8000-0000000f0c05",
  name: "Mathe-Fokus",
  description: "Keine Games, kein Social Media",
  app_mode: "blocklist",
  app_exceptions: ["steam.exe", "discord.exe", "spotify.exe"],
  web_mode: "blocklist",
  web_blocked: ["youtube.com", "tiktok.com", "instagram.com"],
};
export const DEMO_SESSION_MINUTES = 45;

// Monday to Friday, in the school's zone (the rows' default, Europe/Zurich).
const WEEK = [
  [1, "08:00", "08:45"],
  [1, "10:15", "11:00"],
  [2, "10:15", "11:00"],
  [3, "08:00", "08:45"],
  [4, "13:30", "14:15"],
  [5, "10:15", "11:00"],
];

/** A six-digit code, drawn anew for every run. */
export const drawMailCode = () => String(randomInt(0, 1_000_000)).padStart(6, "0");

/** The scenario (what `main.mjs --scenario` reads) of the demo school whose student signs in with CODE. */
export function demoSchoolScenario(code) {
  return {
    seed: {
      students: [{ key: "student", ...DEMO_STUDENT, mail_code: code }],
      teacher_profiles: [DEMO_PROFILE],
      classes: [DEMO_CLASS],
      class_memberships: [{ class_id: DEMO_CLASS.id, student_id: "student" }],
      class_schedules: WEEK.map(([day, start_time, end_time]) => ({
        class_id: DEMO_CLASS.id,
        profile_id: DEMO_PROFILE.id,
        day,
        start_time,
        end_time,
      })),
    },
  };
}
