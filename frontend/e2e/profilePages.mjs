// The profile feature's pieces of the end-to-end tests: the fake native layer with its profile store switched on,
// and the plan's arrival, which ends in the adoption of the student's profiles (the plan's own screens come with
// the schedule work).

export const EMPTY_PLAN = {
  generated_at: "2026-12-14T07:00:00Z",
  student_profiles: [],
  classes: [],
  schedules: [],
  teacher_profiles: [],
  pauses: [],
};

/** The fake's setup: the profile store on, and `detected` as what the scan of installed programs finds. */
export const profileFake = (detected = []) => ({ profileStore: {}, results: { get_installed_apps: detected } });

/** Hands the plan to the store once it holds the signed-in student, as the plan restore will. */
export async function arrivePlan(page, snapshot = EMPTY_PLAN) {
  await page.waitForFunction(() => window.__vantoroFakeStores?.app.getState()._autoJoinUserId);
  await page.evaluate(async (snapshot) => {
    const app = window.__vantoroFakeStores.app;
    app.setState({ snapshot });
    await app.getState()._adoptOwnProfiles(app.getState()._autoJoinUserId, snapshot);
  }, snapshot);
}

/** The console lines with which the profile feature reports a fault. */
export const profileFaults = (consoleLines) =>
  consoleLines.filter((line) =>
    /^(Failed to (save|delete) profile|Failed to load (detected apps|app icons)|Own profiles unavailable|app-catalog\.json)/.test(
      line,
    ),
  );
