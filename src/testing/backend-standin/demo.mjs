#!/usr/bin/env node
// The demo school for a run by hand (scripts/run.sh --local):
//   node demo.mjs scenario FILE            writes the school as a scenario for main.mjs --scenario, with a new
//                                          code; prints the student's address and the code
//   node demo.mjs start-session CONTROL    the teacher starts a class session and invites the class
//   node demo.mjs end-session CONTROL      the teacher ends every running session of the class
// CONTROL is the control address of the stand-in's ready line.
import { writeFileSync } from "node:fs";
import { Control } from "./client.mjs";
import {
  DEMO_CLASS,
  DEMO_PROFILE,
  DEMO_SESSION_MINUTES,
  DEMO_STUDENT,
  demoSchoolScenario,
  drawMailCode,
} from "./lib/demo-school.mjs";

const USAGE = "usage: node demo.mjs scenario FILE | start-session CONTROL_URL | end-session CONTROL_URL";

async function startSession(control) {
  const { session, participants } = await control.teacher("start-session", {
    class_id: DEMO_CLASS.id,
    profile_id: DEMO_PROFILE.id,
    duration_minutes: DEMO_SESSION_MINUTES,
  });
  return `${DEMO_CLASS.teacher} started a ${session.duration_minutes}-minute session of ${DEMO_CLASS.name} ` +
    `(${participants.length} invited).`;
}

async function endSession(control) {
  const running = (await control.rows("live_sessions")).filter(
    (s) => s.class_id === DEMO_CLASS.id && s.status === "running",
  );
  for (const session of running) await control.teacher("end-session", { session_id: session.id });
  return running.length === 0 ? `No session of ${DEMO_CLASS.name} runs.` : `${DEMO_CLASS.teacher} ended the session.`;
}

const [command, argument, ...rest] = process.argv.slice(2);
if (argument === undefined || rest.length > 0) {
  process.stderr.write(`${USAGE}\n`);
  process.exit(2);
}
try {
  if (command === "scenario") {
    const code = drawMailCode();
    writeFileSync(argument, `${JSON.stringify(demoSchoolScenario(code), null, 2)}\n`);
    process.stdout.write(`${DEMO_STUDENT.email} ${code}\n`);
  } else if (command === "start-session") {
    process.stdout.write(`${await startSession(new Control(argument))}\n`);
  } else if (command === "end-session") {
    process.stdout.write(`${await endSession(new Control(argument))}\n`);
  } else {
    process.stderr.write(`${USAGE}\n`);
    process.exit(2);
  }
} catch (error) {
  process.stderr.write(`demo school: ${error.message}\n`);
  process.exit(1);
}
