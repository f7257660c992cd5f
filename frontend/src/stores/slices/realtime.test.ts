// Realtime subscriptions and presence with the page's backend client against the backend stand-in's socket.
import { RealtimeChannel } from "@supabase/supabase-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { backend } from "../../backend/client";
import { storeLocalDecision, localDecision } from "../../features/schedule/lessonMemory";
import { fakeNative } from "../../native/fakeBinding";
import { classSession } from "../../test/classSessions";
import { seedClass, storeSession, until, useBackendStandIn, type SeededClass } from "../../test/backendStandIn";
import { useAppStore } from "../appStore";
import { IDLE_CHECK_EVERY, PRESENCE_REPUBLISH_MS, SESSION_CHECK_MS } from "./realtime";

const standIn = useBackendStandIn();
const app = () => useAppStore.getState();
const original = { check: app().checkActiveSession, plan: app().refreshScheduleData };

let seeded: SeededClass;
let checks: number;
let planRefreshes: number;

beforeEach(async () => {
  seeded = await seedClass(standIn);
  storeSession(seeded.student.session);
  checks = 0;
  planRefreshes = 0;
  useAppStore.setState({
    checkActiveSession: async () => void (checks += 1),
    refreshScheduleData: async () => void (planRefreshes += 1),
  });
});

afterEach(() => {
  app().reset();
  useAppStore.setState({ checkActiveSession: original.check, refreshScheduleData: original.plan });
});

/** The topics the student's sockets at the stand-in have joined. */
async function joinedTopics(): Promise<string[]> {
  const { sockets } = await standIn.control.realtime();
  return sockets
    .filter((s: { open: boolean }) => s.open)
    .flatMap((s: { channels: { topic: string }[] }) => s.channels.map((c) => c.topic.replace(/^realtime:/, "")));
}

const allJoined = (n: number) => async () => {
  const topics = await joinedTopics();
  return ["participants", "sessions", "memberships", "class-schedules"].every((t) =>
    topics.includes(`student-${t}-${n}`),
  );
};

const refreshLessonCalls = () => fakeNative.callsOf("refresh_lesson").length;

describe("change subscriptions", () => {
  it("carry the student's token from the first join, and a second subscription replaces the first four", async () => {
    app().subscribeToSessions(seeded.student.id);
    app().subscribeToSessions(seeded.student.id);
    const n = app()._subscriptionVersion;
    await until(allJoined(n), "the four channels");
    expect((await joinedTopics()).filter((t) => t.startsWith("student-"))).toHaveLength(4);
    expect(
      backend()
        .getChannels()
        .map((c) => c.topic.replace(/^realtime:/, "")),
    ).toEqual([
      `student-participants-${n}`,
      `student-sessions-${n}`,
      `student-memberships-${n}`,
      `student-class-schedules-${n}`,
    ]);
    // A join the stand-in refused (no token yet) would show up as an error reply.
    const { frames } = await standIn.control.realtime();
    const joins = frames.filter((f: { frame: { event: string } }) => f.frame?.event === "phx_join");
    expect(joins.every((f: { frame: { payload: { access_token?: string } } }) => f.frame.payload.access_token)).toBe(
      true,
    );
    // The participants channel checks on SUBSCRIBED, the class schedules channel refreshes the plan.
    await until(() => checks >= 1 && planRefreshes >= 1, "the checks on SUBSCRIBED");
  });

  it("follow the student's memberships only, and every class update", async () => {
    app().subscribeToSessions(seeded.student.id);
    await until(allJoined(app()._subscriptionVersion), "the four channels");
    await until(() => planRefreshes === 1, "the plan refresh on SUBSCRIBED");

    await standIn.control.teacher("add-member", { class_id: seeded.classId, student_id: seeded.other.id });
    await standIn.control.teacher("update-class", { class_id: seeded.classId, changes: { name: "Mathe 4b" } });
    await until(() => planRefreshes === 2, "the class update");
    expect(planRefreshes).toBe(2);

    const { classId } = await standIn.control
      .seed({ classes: [{ key: "c", name: "Deutsch", teacher: "Herr Roth" }] })
      .then((s: { ids: { c: string } }) => ({ classId: s.ids.c }));
    await standIn.control.teacher("add-member", { class_id: classId, student_id: seeded.student.id });
    await until(() => planRefreshes === 3, "the student's insert");
    await standIn.control.teacher("drop-member", { class_id: classId, student_id: seeded.student.id });
    await until(() => planRefreshes === 4, "the student's delete (old row)");
    expect(checks).toBe(1); // only the participants channel's SUBSCRIBED: the student is idle
  });

  it("send refresh_lesson for every live session change and clear an ended joinable session", async () => {
    app().subscribeToSessions(seeded.student.id);
    await until(allJoined(app()._subscriptionVersion), "the four channels");
    const { session } = await standIn.control.teacher("start-session", {
      class_id: seeded.classId,
      profile_id: seeded.profileId,
    });
    await until(() => refreshLessonCalls() === 1, "refresh_lesson for the new session");

    const joinable = {
      ...classSession({ sessionId: session.id, endsAt: session.ends_at }),
      availability: "rejoin" as const,
    };
    useAppStore.setState({ availableClassSession: joinable, sessionActionError: "Verlassen fehlgeschlagen." });
    storeLocalDecision(seeded.student.id, session.id, { kind: "left", expiresAt: Date.parse(session.ends_at) });
    await standIn.control.teacher("update-session", { session_id: session.id, changes: { profile_id: "tp-neu" } });
    await until(() => app().availableClassSession?.profileId === "tp-neu", "the new profile id");

    await standIn.control.teacher("end-session", { session_id: session.id });
    await until(() => app().availableClassSession === null, "the banner cleared");
    expect(app().sessionActionError).toBeNull();
    expect(localDecision(seeded.student.id, session.id)).toBeNull();
    expect(refreshLessonCalls()).toBe(3);
  });

  it("rejoin after a dropped socket, and the next change still arrives", async () => {
    app().subscribeToSessions(seeded.student.id);
    await until(allJoined(app()._subscriptionVersion), "the four channels");
    await until(() => planRefreshes === 1, "the plan refresh on SUBSCRIBED");
    const dropped = Date.now();
    expect((await standIn.control.dropRealtime()).dropped).toBeGreaterThan(0);
    await until(allJoined(app()._subscriptionVersion), "the rejoin", 15_000);
    console.info(`[figure] dropped socket to four channels joined again: ${Date.now() - dropped} ms`);

    const before = planRefreshes;
    await standIn.control.teacher("update-class", { class_id: seeded.classId, changes: { color: "green" } });
    await until(() => planRefreshes > before, "the change after the rejoin");
  });
});

describe("the 30 s check", () => {
  // Only the intervals are fake: the channels join over the real socket meanwhile.
  beforeEach(() => void vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] }));

  async function subscribedTwice() {
    app().subscribeToSessions(seeded.student.id);
    app().subscribeToSessions(seeded.student.id);
    await until(allJoined(app()._subscriptionVersion), "the four channels");
    await until(() => checks === 1, "the check on SUBSCRIBED");
    checks = 0;
  }

  const ticks = (count: number) => {
    const seen: number[] = [];
    for (let i = 1; i <= count; i += 1) {
      const before = checks;
      vi.advanceTimersByTime(SESSION_CHECK_MS);
      if (checks > before) seen.push(i);
    }
    return seen;
  };

  it("checks on every 4th tick while idle and online, with one timer after two subscriptions", async () => {
    await subscribedTwice();
    expect(ticks(2 * IDLE_CHECK_EVERY)).toEqual([4, 8]);
  });

  it("checks on every tick during a class session or offline", async () => {
    await subscribedTwice();
    useAppStore.setState({ classState: "active" });
    expect(ticks(3)).toEqual([1, 2, 3]);
    useAppStore.setState({ classState: "idle" });
    const offline = vi.spyOn(await import("../../backend/client"), "isOnline");
    offline.mockReturnValue(false);
    expect(ticks(2)).toEqual([1, 2]);
  });
});

describe("presence", () => {
  const topic = () => `session-presence:${sessionId}`;
  let sessionId: string;
  let trackedWhile: string[];

  beforeEach(async () => {
    ({
      session: { id: sessionId },
    } = await standIn.control.teacher("start-session", { class_id: seeded.classId, profile_id: seeded.profileId }));
    trackedWhile = [];
    const track = RealtimeChannel.prototype.track;
    vi.spyOn(RealtimeChannel.prototype, "track").mockImplementation(function (this: RealtimeChannel, ...args) {
      trackedWhile.push(this.state);
      return track.apply(this, args);
    });
  });

  const announced = async () => {
    const state = await standIn.control.presence(topic());
    return state[seeded.student.id]?.metas ?? [];
  };

  it("announces the student with the protection record once joined, on one channel for two calls", async () => {
    useAppStore.setState({
      protectionHealth: {
        service: true,
        bridge: true,
        extension: "installed",
        overall: "healthy",
        lastChecked: 1,
        browsers: [
          {
            exe: "chrome.exe",
            name: "Google Chrome",
            status: "ok",
            missingProfiles: [],
            profileCount: 2,
            gated: false,
            releasedUntil: null,
          },
        ],
      },
    });
    await Promise.all([app()._joinPresence(sessionId), app()._joinPresence(sessionId)]);
    const [meta] = await until(async () => ((await announced()).length > 0 ? announced() : null), "the announcement");
    const { phx_ref: _ref, ...payload } = meta;
    expect(payload).toEqual({
      student_id: seeded.student.id,
      online_at: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
      instance: expect.any(String),
      protection: {
        service: true,
        bridge: true,
        extension: "installed",
        overall: "healthy",
        browsers: [{ exe: "chrome.exe", name: "Google Chrome", status: "ok" }],
      },
    });
    expect(trackedWhile).toEqual(["joined"]);
    expect(
      backend()
        .getChannels()
        .filter((c) => c.topic === `realtime:${topic()}`),
    ).toHaveLength(1);
    expect(fakeNative.callsOf("write_ui_log").map((c) => c.message)).toEqual(
      expect.arrayContaining([
        `[Presence:setup] {"sessionId":"${sessionId}","userId":"${seeded.student.id}"}`,
        `[Presence:status] SUBSCRIBED {"sessionId":"${sessionId}"}`,
        `[Presence:tracked] ${sessionId}`,
      ]),
    );

    // healthy -> attention republishes at once
    fakeNative.setResult("get_protection_health", {
      service: true,
      bridge: true,
      extension: "missing",
      browsers: [
        {
          exe: "msedge.exe",
          name: "Microsoft Edge",
          status: "not_setup",
          missingProfiles: [],
          profileCount: 1,
          gated: true,
          releasedUntil: null,
        },
      ],
    });
    await app().checkProtectionHealth();
    await until(async () => (await announced())[0]?.protection.overall === "attention", "the republished record");

    app().cleanupSession();
    await until(async () => (await announced()).length === 0, "the presence ended");
  });

  it("without a signed-in user does nothing and allows a later retry", async () => {
    localStorage.clear();
    await app()._joinPresence(sessionId);
    expect(app()._presenceSessionId).toBeNull();
    expect(app()._presenceChannel).toBeNull();
    storeSession(seeded.student.session);
    await app()._joinPresence(sessionId);
    await until(async () => (await announced()).length === 1, "the announcement");
  });

  it("republishes every 180 s only while the channel is joined", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    await app()._joinPresence(sessionId);
    await until(() => trackedWhile.length === 1, "the first announcement");
    vi.advanceTimersByTime(PRESENCE_REPUBLISH_MS);
    expect(trackedWhile).toEqual(["joined", "joined"]);

    const channel = app()._presenceChannel!;
    await standIn.control.dropRealtime();
    await until(() => channel.state !== "joined", "the channel to notice the drop");
    vi.advanceTimersByTime(PRESENCE_REPUBLISH_MS);
    expect(trackedWhile).toEqual(["joined", "joined"]);
  });
});
