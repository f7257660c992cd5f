// The lock screen and the invitation overlay in the desktop app's window sizes: at the minimum of 800 x 640 and
// at the default of 960 x 760 every state shows every control without scrolling. The states are set through the
// stores of the test build, as the lock screen's own tests in focusSession.e2e.mjs do for a class session.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { shots, until, useE2e } from "./harness.mjs";
import { MONDAY_0900 } from "./schedulePages.mjs";

const e2e = useE2e();

const SIZES = [
  { width: 800, height: 640 },
  { width: 960, height: 760 },
];
const profiles = [{ dir: "Default", name: "Person 1" }];
const GATED = [
  { exe: "chrome.exe", name: "Chrome", profiles, gated: true },
  { exe: "firefox.exe", name: "Firefox", profiles, gated: true },
];
const DETECTED = ["chrome.exe", "WINWORD.EXE", "EXCEL.EXE", "POWERPNT.EXE", "ONENOTE.EXE", "Teams.exe", "notepad.exe"];
const CLASS_PROFILE = {
  id: "fit-profile",
  name: "Mathe",
  description: "",
  color: "blue",
  iconName: "calculator",
  appMode: "allowlist",
  appExceptions: DETECTED.slice(1, 7),
  webMode: "allowlist",
  webAllowed: ["mathe.example.ch", "geogebra.org"],
  webBlocked: [],
};

function classSession(minutes = 45) {
  const started = new Date(MONDAY_0900.getTime() - 10 * 60_000);
  return {
    participantId: "fit-participant",
    participantState: "invited",
    inviteRevision: 1,
    invitedAt: started.toISOString(),
    sessionId: "fit-session",
    classId: "fit-class",
    className: "3a Mathematik und Naturwissenschaften",
    teacherName: "Frau Keller-Brunner",
    profileId: CLASS_PROFILE.id,
    durationMinutes: minutes,
    startedAt: started.toISOString(),
    endsAt: new Date(started.getTime() + minutes * 60_000).toISOString(),
    scheduleId: null,
    scheduledStartAt: null,
  };
}

/**
 * What of ROOT the window does not show without scrolling: every control (button, link, field) must lie inside
 * the window, and no scroll container inside ROOT may hold more than it shows. Gives the problems found.
 */
function outOfView(root) {
  const problems = [];
  const { innerWidth, innerHeight } = window;
  for (const control of root.querySelectorAll("button, a[href], textarea, input:not([type=hidden])")) {
    const box = control.getBoundingClientRect();
    if (box.width === 0 && box.height === 0) continue;
    const style = getComputedStyle(control);
    if (style.visibility === "hidden" || Number(style.opacity) === 0) continue;
    if (box.top < 0 || box.left < 0 || box.bottom > innerHeight + 0.5 || box.right > innerWidth + 0.5) {
      problems.push(
        `"${control.innerText || control.getAttribute("aria-label") || control.tagName}" at ${box.top}..${box.bottom}`,
      );
    }
  }
  for (const element of [root, ...root.querySelectorAll("*")]) {
    const { overflowY } = getComputedStyle(element);
    if ((overflowY === "auto" || overflowY === "scroll") && element.scrollHeight > element.clientHeight + 1) {
      problems.push(
        `${element.tagName}.${element.className.split(" ")[0]} scrolls ${element.scrollHeight} > ${element.clientHeight}`,
      );
    }
  }
  if (document.scrollingElement.scrollHeight > innerHeight + 1) problems.push("the page scrolls");
  return problems;
}

/** Checks ROOT (a locator) at both window sizes and takes a screenshot of each. */
async function fitsBothSizes(page, root, name) {
  for (const size of SIZES) {
    await page.setViewportSize(size);
    await page.clock.runFor(32); // two frames
    await page.screenshot({ path: join(shots, `fit-${name}-${size.width}x${size.height}.png`) });
    const problems = await root.evaluate(outOfView);
    assert.deepEqual(problems, [], `${name} at ${size.width} x ${size.height}`);
  }
}

/** The page's session checks (get_my_active_session) in a context: how many were asked and how many are over. */
function sessionChecks() {
  const checks = { asked: 0, over: 0 };
  const isCheck = (request) => new URL(request.url()).pathname.endsWith("/rpc/get_my_active_session");
  const over = (request) => {
    if (isCheck(request)) checks.over += 1;
  };
  return {
    checks,
    watch: async (context) => {
      context.on("request", (request) => {
        if (isCheck(request)) checks.asked += 1;
      });
      context.on("requestfinished", over);
      context.on("requestfailed", over);
    },
  };
}

/** One turn of the page's event loop, on no timer of its clock. */
const pageTurn = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(null);
      }),
  );

/**
 * A signed-in student's dashboard, held still for states set through the stores. The page's session checks ask
 * the stand-in, which knows none of those states, and take back an invitation shown without it: the page's clock
 * is held (no 30 s check; the test runs its timers on by hand), and the checks of the start (the first one and
 * the one once the student's channel is joined) are over first.
 */
async function openLocked(fake = {}) {
  const watched = sessionChecks();
  const opened = await e2e.openSignedIn(await e2e.seedStudent(), {
    fake: {
      profileStore: {},
      plan: {},
      session: {},
      health: { browsers: GATED },
      results: { get_installed_apps: DETECTED.map((exe) => ({ exe, name: exe.replace(/\.exe$/i, "") })) },
      ...fake,
    },
    clock: MONDAY_0900,
    guard: watched,
  });
  const { page } = opened;
  await page
    .getByRole("dialog", { name: /^Browser-Schutz/ })
    .getByRole("button", { name: "Später" })
    .click();
  await page.getByRole("button", { name: /^Tiefer Fokus/ }).waitFor();
  // The channel is joined on the page's timers, so its check comes while the clock still runs.
  const { checks } = watched;
  await until(() => checks.over >= 2, "the session checks of the start", 60_000);
  // A minute on from where the page's clock is, so that no round trip here can have passed it.
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
  await until(() => checks.over === checks.asked, "the session checks under way", 60_000);
  await pageTurn(page);
  return opened;
}

const lockScreen = (page) => page.getByTestId("lock-screen");
const setApp = (page, state) => page.evaluate((s) => window.__vantoroFakeStores.app.setState(s), state);

test("every self-started lock and the typing challenge fit both window sizes", async () => {
  const { context, page, errors } = await openLocked();
  for (const [lockType, button, name] of [
    ["timer", "Session beenden", "lock-timer"],
    ["frozen", "Gesperrt bis Timer abläuft", "lock-frozen"],
    ["text", "Entsperren (Tipp-Challenge)", "lock-text"],
  ]) {
    await setApp(page, { isLocked: false });
    await setApp(page, { isLocked: true, lockType, timeLeft: 3725, timerDuration: 90 });
    await lockScreen(page).getByRole("button", { name: button }).waitFor();
    await page.getByText("Chrome und Firefox sind gesperrt").waitFor();
    await fitsBothSizes(page, lockScreen(page), name);
  }

  await page.getByRole("button", { name: "Entsperren (Tipp-Challenge)" }).click();
  const challenge = page.getByRole("dialog", { name: "Session gesperrt" });
  await challenge.waitFor();
  await fitsBothSizes(page, challenge, "typing-challenge");
  await challenge.getByRole("button", { name: "Aufgeben" }).click();
  assert.deepEqual(errors, []);
  await context.close();
});

test("a class session's lock screen, its privacy note, the leave confirmation and the invitation fit", async () => {
  const { context, page, errors } = await openLocked();
  const session = { ...classSession(), participantState: "active" };
  await setApp(page, {
    classState: "active",
    classSession: session,
    classSessionProfile: CLASS_PROFILE,
    classTimeLeft: 35 * 60,
    timeLeft: 35 * 60,
    lockType: "timer",
    isLocked: true,
  });
  const privacy = page.getByRole("region", { name: "Deine Privatsphäre" });
  await privacy.waitFor();
  await page.getByText("Chrome und Firefox sind gesperrt").waitFor();
  await fitsBothSizes(page, lockScreen(page), "class-privacy-open");

  await privacy.getByRole("button", { name: "Schliessen" }).click();
  await page.getByRole("button", { name: "Was heisst das?" }).waitFor();
  await fitsBothSizes(page, lockScreen(page), "class-privacy-closed");

  await page.getByRole("button", { name: "Session beenden" }).click();
  const confirm = page.getByRole("alertdialog", { name: "Session wirklich verlassen?" });
  await confirm.waitFor();
  await fitsBothSizes(page, confirm, "class-leave-confirmation");
  await confirm.getByRole("button", { name: "Weiter fokussieren" }).click();

  // A second teacher's invitation while the lesson runs: the overlay names the lesson the student would leave.
  await setApp(page, {
    pendingInvite: { ...classSession(90), sessionId: "fit-second", className: "4b Deutsch" },
    pendingInviteProfile: CLASS_PROFILE,
  });
  const overlay = page.getByTestId("invitation-overlay");
  await overlay.getByText("Du verlässt dabei 3a Mathematik und Naturwissenschaften.").waitFor();
  await page.clock.runFor(1_500); // the ring grows in
  await fitsBothSizes(page, overlay, "invitation-leaving");

  await setApp(page, { pendingInviteProfile: { ...CLASS_PROFILE, appExceptions: DETECTED.slice(0, 7) } });
  await overlay.getByText("anzeigen").waitFor();
  await fitsBothSizes(page, overlay, "invitation-summary");
  assert.deepEqual(errors, []);
  await context.close();
});
