// The stand-in's figures: the time from start to the ready line, and the time from a control-API write
// to the change notice at a subscribed client (100 writes). Run by hand: node bench/figures.mjs
import { performance } from "node:perf_hooks";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";
import { startBackendStandIn } from "../client.mjs";

const STARTS = 10;
const WRITES = 100;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

async function startTimes() {
  const times = [];
  for (let i = 0; i < STARTS; i += 1) {
    const begin = performance.now();
    const standIn = await startBackendStandIn();
    times.push(performance.now() - begin);
    await standIn.stop();
  }
  return times;
}

async function changeLatencies() {
  const standIn = await startBackendStandIn();
  const { control } = standIn;
  const seeded = await control.seed({
    students: [{ key: "s", email: "figures@schule.example.ch" }],
    classes: [{ key: "c", name: "Messung", teacher: "T" }],
    class_memberships: [{ class_id: "c", student_id: "s" }],
  });
  const storage = new Map([["sb-127-auth-token", JSON.stringify(seeded.students[0].session)]]);
  const client = createClient(standIn.url, standIn.publishableKey, {
    auth: {
      storage: {
        getItem: (k) => storage.get(k) ?? null,
        setItem: (k, v) => storage.set(k, v),
        removeItem: (k) => storage.delete(k),
      },
      autoRefreshToken: false,
    },
    realtime: { transport: WebSocket },
  });
  await client.realtime.setAuth(seeded.students[0].session.access_token);
  const waiting = new Map();
  const channel = client
    .channel("figures")
    .on("postgres_changes", { event: "UPDATE", schema: "public", table: "classes" }, (change) => {
      const arrived = performance.now();
      waiting.get(change.new.schedule_version)?.(arrived);
    });
  await new Promise((resolve) => channel.subscribe((status) => status === "SUBSCRIBED" && resolve()));
  const latencies = [];
  for (let version = 2; version < WRITES + 2; version += 1) {
    const arrival = new Promise((resolve) => waiting.set(version, resolve));
    const sent = performance.now();
    await control.teacher("update-class", { class_id: seeded.ids.c, changes: { schedule_version: version } });
    latencies.push((await arrival) - sent);
  }
  await client.removeAllChannels();
  await standIn.stop();
  return latencies;
}

const starts = await startTimes();
console.log(`start to ready line (${STARTS} starts): median ${ms(median(starts))}, worst ${ms(Math.max(...starts))}`);
const latencies = await changeLatencies();
console.log(
  `control write to change at a subscribed client (${WRITES} writes): median ${ms(median(latencies))}, worst ${ms(Math.max(...latencies))}`,
);
process.exit(0);
