// The table service under row visibility: what a student reads and changes, and what stays out of reach.
import assert from "node:assert/strict";
import { test } from "node:test";
import { backendClient, seedClass, useStandIn } from "./support.mjs";

const standIn = useStandIn();

async function twoStudents() {
  const seeded = await seedClass(standIn.control, {
    students: ["lena", "tim"],
    extra: {
      profiles: [
        {
          key: "lenaProfile",
          id: `lp-${Date.now()}-${Math.random()}`,
          user_id: "lena",
          name: "Lernen",
          app_source: "student_desktop",
        },
        {
          key: "timProfile",
          id: `tp-${Date.now()}-${Math.random()}`,
          user_id: "tim",
          name: "Gamen",
          app_source: "student_desktop",
        },
      ],
      live_sessions: [{ key: "session", class_id: "class", profile_id: "profile", duration_minutes: 45 }],
      session_participants: [
        { key: "lenaPart", session_id: "session", student_id: "lena", state: "invited" },
        { key: "timPart", session_id: "session", student_id: "tim", state: "invited" },
      ],
    },
  });
  const { lena, tim } = seeded.student;
  return {
    ...seeded,
    lena,
    tim,
    asLena: backendClient(standIn, { session: lena.session }),
    asTim: backendClient(standIn, { session: tim.session }),
  };
}

const rowOf = async (table, id) => (await standIn.control.rows(table)).find((r) => r.id === id);

test("two students can neither read nor change each other's rows", async () => {
  const { lena, tim, asLena, ids } = await twoStudents();

  const own = await asLena.from("users").select("first_name,last_name").eq("id", lena.id).maybeSingle();
  assert.deepEqual(own.data, { first_name: "lena", last_name: "Test" });
  const foreign = await asLena.from("users").select("first_name,last_name").eq("id", tim.id).maybeSingle();
  assert.equal(foreign.error, null);
  assert.equal(foreign.data, null);

  const rename = await asLena.from("users").update({ first_name: "Hacker" }).eq("id", tim.id);
  assert.equal(rename.error, null, "a write the student may not make changes nothing and reports nothing");
  assert.equal((await rowOf("users", tim.id)).first_name, "tim");
  await asLena.from("users").update({ first_name: "Lena", last_name: "Meier" }).eq("id", lena.id);
  assert.equal((await rowOf("users", lena.id)).last_name, "Meier");

  await asLena.from("profiles").delete().eq("user_id", tim.id).eq("app_source", "student_desktop");
  assert.ok(await rowOf("profiles", ids.timProfile), "another student's server profile stays");
  await asLena.from("profiles").delete().eq("user_id", lena.id).eq("app_source", "student_desktop");
  assert.equal(await rowOf("profiles", ids.lenaProfile), undefined);

  const theirs = await asLena
    .from("session_participants")
    .update({ state: "ended" })
    .eq("id", ids.timPart)
    .eq("state", "invited");
  assert.equal(theirs.error, null);
  assert.equal((await rowOf("session_participants", ids.timPart)).state, "invited");
  const all = await asLena.from("session_participants").select("id");
  assert.deepEqual(all.data, [{ id: ids.lenaPart }]);
});

test("the guarded participant update changes only a row that is still invited", async () => {
  const { asLena, ids } = await twoStudents();
  const accept = await asLena
    .from("session_participants")
    .update({ state: "active", client_version: "0.2.0" })
    .eq("id", ids.lenaPart)
    .eq("state", "invited");
  assert.equal(accept.error, null);
  assert.deepEqual(
    {
      state: (await rowOf("session_participants", ids.lenaPart)).state,
      version: (await rowOf("session_participants", ids.lenaPart)).client_version,
    },
    { state: "active", version: "0.2.0" },
  );
  const late = await asLena
    .from("session_participants")
    .update({ state: "ended" })
    .eq("id", ids.lenaPart)
    .eq("state", "invited");
  assert.equal(late.error, null);
  assert.equal((await rowOf("session_participants", ids.lenaPart)).state, "active", "a row that moved on stays");
});

test("refusals come in the table service's shape", async () => {
  const { lena } = await twoStudents();
  const client = backendClient(standIn, { session: lena.session });
  const cases = [
    [client.from("users").select("nickname").eq("id", lena.id), 400, "42703"],
    [client.from("teachers").select("*"), 404, "PGRST205"],
    [client.from("users").select("*").like("first_name", "L%"), 400, "PGRST100"],
    [client.from("classes").insert({ name: "Eigene" }), 403, "42501"],
    [client.from("users").select("*").eq("id", lena.id).single(), 200, null],
    [client.from("users").select("*").single(), 200, null],
    [client.from("classes").select("*").eq("name", "keine").single(), 406, "PGRST116"],
  ];
  for (const [query, status, code] of cases) {
    const result = await query;
    assert.equal(result.status, status, JSON.stringify(result.error));
    assert.equal(result.error?.code ?? null, code);
  }
  const expired = await standIn.control.session(lena.id, -60);
  const response = await fetch(`${standIn.url}/rest/v1/users?select=*`, {
    headers: { apikey: standIn.publishableKey, authorization: `Bearer ${expired.access_token}` },
  });
  assert.equal(response.status, 401);
  assert.equal((await response.json()).message, "JWT expired");
  const anonymous = await backendClient(standIn).from("classes").select("*");
  assert.deepEqual(anonymous.data, [], "the publishable key alone reads no rows");
});
