// Realtime through the pinned client: change notices under row visibility, presence, and a dropped socket.
import assert from "node:assert/strict";
import { test } from "node:test";
import { backendClient, seedClass, signedInClient, subscribed, until, useStandIn } from "./support.mjs";

const standIn = useStandIn();

/** Subscribes to changes of TABLE on a channel of its own; gives the channel's status and the notices. */
async function changes(client, name, table, { event = "*", filter } = {}) {
  const received = [];
  const channel = client
    .channel(name)
    .on("postgres_changes", { event, schema: "public", table, ...(filter ? { filter } : {}) }, (payload) =>
      received.push(payload),
    );
  const { status, error } = await subscribed(channel);
  return { channel, status, error, received };
}

test("a channel reaches SUBSCRIBED and receives a teacher's change with the old and the new row", async () => {
  const { student, classId } = await seedClass(standIn.control);
  const client = await signedInClient(standIn, student.lena.session);
  const sub = await changes(client, "student-class-schedules-1", "classes", { event: "UPDATE" });
  assert.equal(sub.status, "SUBSCRIBED", String(sub.error));

  await standIn.control.teacher("update-class", {
    class_id: classId,
    changes: { schedule_version: 2, name: "Mathe 4b" },
  });
  const [notice] = await until(() => sub.received.length > 0 && sub.received, "the change notice");
  assert.equal(notice.eventType, "UPDATE");
  assert.equal(notice.table, "classes");
  assert.deepEqual([notice.old.name, notice.old.schedule_version], ["Mathe 3b", 1]);
  assert.deepEqual([notice.new.name, notice.new.schedule_version], ["Mathe 4b", 2]);
  assert.equal(notice.new.teacher, "Frau Keller", "the whole row comes with it");
});

test("the participants channel filtered by student_id receives only the student's rows", async () => {
  const { student, ids } = await seedClass(standIn.control, { students: ["lena", "tim"] });
  const lena = await signedInClient(standIn, student.lena.session);
  // The sessions channel has no filter: visibility alone keeps other classes' sessions out.
  const sessions = await changes(lena, "student-sessions-1", "live_sessions");
  const mine = await changes(lena, "student-participants-1", "session_participants", {
    filter: `student_id=eq.${student.lena.id}`,
  });
  const unfiltered = await changes(lena, "unfiltered-participants", "session_participants");
  assert.deepEqual([sessions.status, mine.status, unfiltered.status], ["SUBSCRIBED", "SUBSCRIBED", "SUBSCRIBED"]);

  const other = await seedClass(standIn.control, { students: ["mia"] });
  await standIn.control.teacher("start-session", { class_id: other.classId, profile_id: other.profileId });
  const { session } = await standIn.control.teacher("start-session", { class_id: ids.class, profile_id: ids.profile });

  await until(
    () => mine.received.length === 1 && unfiltered.received.length === 1 && sessions.received.length === 1,
    "the notices",
  );
  assert.equal(mine.received[0].new.student_id, student.lena.id);
  assert.equal(mine.received[0].new.state, "invited");
  assert.equal(unfiltered.received[0].new.student_id, student.lena.id, "Tim's invitation stays out");
  assert.equal(sessions.received[0].new.id, session.id, "another class's session stays out");
});

test("a membership delete carries the old row's student_id", async () => {
  const { student, classId } = await seedClass(standIn.control);
  const client = await signedInClient(standIn, student.lena.session);
  const sub = await changes(client, "student-memberships-1", "class_memberships");
  await standIn.control.teacher("drop-member", { class_id: classId, student_id: student.lena.id });
  const [notice] = await until(() => sub.received.length > 0 && sub.received, "the deletion");
  assert.equal(notice.eventType, "DELETE");
  assert.equal(notice.old.student_id, student.lena.id);
  assert.equal(notice.old.class_id, classId);
  assert.deepEqual(notice.new, {});
});

test("presence: seen by a second client, replaced by a new track, gone after removal", async () => {
  const { student, ids } = await seedClass(standIn.control, {
    students: ["lena", "tim"],
    extra: { live_sessions: [{ key: "session", class_id: "class", profile_id: "profile" }] },
  });
  const topic = `session-presence:${ids.session}`;
  const lena = await signedInClient(standIn, student.lena.session);
  const tim = await signedInClient(standIn, student.tim.session);

  const watcher = tim.channel(topic, { config: { presence: { key: student.tim.id } } });
  watcher.on("presence", { event: "sync" }, () => {});
  assert.equal((await subscribed(watcher)).status, "SUBSCRIBED");

  const announcer = lena.channel(topic, { config: { presence: { key: student.lena.id } } });
  assert.equal((await subscribed(announcer)).status, "SUBSCRIBED");
  const first = {
    student_id: student.lena.id,
    online_at: new Date().toISOString(),
    instance: "load-1",
    protection: { overall: "healthy" },
  };
  assert.equal(await announcer.track(first), "ok");
  const seen = () => watcher.presenceState()[student.lena.id] ?? [];
  await until(() => seen().length === 1 && seen()[0].instance === "load-1", "the first announcement");

  assert.equal(await announcer.track({ ...first, protection: { overall: "attention" } }), "ok");
  await until(() => seen().length === 1 && seen()[0].protection.overall === "attention", "the replaced announcement");
  const state = await standIn.control.presence(topic);
  assert.deepEqual(
    state[student.lena.id].metas.map((m) => m.protection.overall),
    ["attention"],
  );

  await lena.removeChannel(announcer);
  await until(() => seen().length === 0, "the removal");
  assert.deepEqual(await standIn.control.presence(topic), {});
});

test("a session's presence channel admits only students of its class; an expired token is refused", async () => {
  const { student, ids } = await seedClass(standIn.control, {
    extra: { live_sessions: [{ key: "session", class_id: "class", profile_id: "profile" }] },
  });
  const stranger = (await seedClass(standIn.control, { students: ["max"] })).student.max;
  const topic = `session-presence:${ids.session}`;
  const outsider = (await signedInClient(standIn, stranger.session)).channel(topic, {
    config: { presence: { key: stranger.id } },
  });
  const refused = await subscribed(outsider);
  assert.equal(refused.status, "CHANNEL_ERROR");
  assert.match(String(refused.error), /Unauthorized/);
  await outsider.unsubscribe();

  const expired = await standIn.control.session(student.lena.id, -60);
  const client = backendClient(standIn);
  await client.realtime.setAuth(expired.access_token);
  const late = await subscribed(
    client
      .channel("student-sessions-9")
      .on("postgres_changes", { event: "*", schema: "public", table: "live_sessions" }, () => {}),
  );
  assert.equal(late.status, "CHANNEL_ERROR");
  assert.match(String(late.error), /expired/);
  await client.removeAllChannels();
});

test("a join for table changes without a student's token is refused; delivered notices are recorded", async () => {
  const { student, classId } = await seedClass(standIn.control);
  const anonymous = await changes(backendClient(standIn), "student-class-schedules-3", "classes", { event: "UPDATE" });
  assert.equal(anonymous.status, "CHANNEL_ERROR");
  assert.match(String(anonymous.error), /Unauthorized/);

  const lena = await signedInClient(standIn, student.lena.session);
  const sub = await changes(lena, "student-class-schedules-4", "classes", { event: "UPDATE" });
  assert.equal(sub.status, "SUBSCRIBED");
  await standIn.control.teacher("update-class", { class_id: classId, changes: { color: "red" } });
  await until(() => sub.received.length === 1, "the notice");
  const { deliveries } = await standIn.control.realtime();
  const mine = deliveries.filter((d) => d.topic === "realtime:student-class-schedules-4");
  assert.deepEqual(
    mine.map(({ user, table, type }) => ({ user, table, type })),
    [{ user: student.lena.id, table: "classes", type: "UPDATE" }],
  );
});

test("after a dropped socket the client rejoins and receives changes again", async () => {
  const { student, classId } = await seedClass(standIn.control);
  const client = await signedInClient(standIn, student.lena.session);
  const sub = await changes(client, "student-class-schedules-2", "classes", { event: "UPDATE" });
  assert.equal(sub.status, "SUBSCRIBED");
  const known = Math.max(...(await standIn.control.realtime()).sockets.map((s) => s.id));

  assert.ok((await standIn.control.dropRealtime()).dropped >= 1);
  await until(async () => {
    const { sockets } = await standIn.control.realtime();
    return sockets.some(
      (s) => s.id > known && s.open && s.channels.some((c) => c.topic === "realtime:student-class-schedules-2"),
    );
  }, "the rejoin on a new socket");

  await standIn.control.teacher("update-class", { class_id: classId, changes: { color: "green" } });
  await until(() => sub.received.some((n) => n.new.color === "green"), "the change after the rejoin");
});

test("broadcast frames reach the topic's other members, not the sender", async () => {
  const { student } = await seedClass(standIn.control, { students: ["lena", "tim"] });
  const lena = await signedInClient(standIn, student.lena.session);
  const tim = await signedInClient(standIn, student.tim.session);
  const heard = { lena: [], tim: [] };
  const sender = lena
    .channel("klasse-chat")
    .on("broadcast", { event: "hallo" }, ({ payload }) => heard.lena.push(payload));
  const listener = tim
    .channel("klasse-chat")
    .on("broadcast", { event: "hallo" }, ({ payload }) => heard.tim.push(payload));
  assert.equal((await subscribed(sender)).status, "SUBSCRIBED");
  assert.equal((await subscribed(listener)).status, "SUBSCRIBED");
  assert.equal(await sender.send({ type: "broadcast", event: "hallo", payload: { text: "Grüezi" } }), "ok");
  await until(() => heard.tim.length === 1, "the broadcast");
  assert.deepEqual(heard.tim, [{ text: "Grüezi" }]);
  assert.deepEqual(heard.lena, []);
});
