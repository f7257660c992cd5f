// The stand-in speaks the protocol of exactly the client the front end ships.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

const lockOf = (path) => JSON.parse(readFileSync(new URL(path, import.meta.url), "utf8"));

test("the stand-in's supabase-js is the version the front end's lock file holds", () => {
  const own = lockOf("../package-lock.json");
  const frontend = lockOf("../../../../frontend/package-lock.json");
  const pinned = own.packages[""].devDependencies["@supabase/supabase-js"];
  const shipped = frontend.packages["node_modules/@supabase/supabase-js"]?.version;
  assert.ok(shipped, "the front end's lock file holds supabase-js");
  assert.equal(pinned, shipped, "package.json pins the front end's version");
  for (const name of ["supabase-js", "auth-js", "postgrest-js", "realtime-js", "functions-js"]) {
    const key = `node_modules/@supabase/${name}`;
    assert.equal(own.packages[key]?.version, frontend.packages[key]?.version, key);
  }
});
