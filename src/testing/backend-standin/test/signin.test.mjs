// Sign-in through the pinned client: e-mail codes, PKCE with OAuth, passwords and refresh tokens.
import assert from "node:assert/strict";
import { test } from "node:test";
import { backendClient, MemoryStorage, seedClass, SESSION_KEY, uniqueEmail, useStandIn } from "./support.mjs";

const standIn = useStandIn();
const REDIRECT = "http://127.0.0.1:9/site/auth-callback";

test("a code sign-in creates the account with the metadata sent, once per code", async () => {
  const client = backendClient(standIn);
  const email = uniqueEmail("neu");
  const metadata = {
    first_name: "Nora",
    last_name: "Neu",
    app_source: "student_desktop",
    password_setup_required: true,
  };

  const refused = await client.auth.signInWithOtp({ email, options: { shouldCreateUser: false } });
  assert.match(refused.error?.message ?? "", /Signups not allowed/);

  const sent = await client.auth.signInWithOtp({
    email: ` ${email.toUpperCase()} `.trim(),
    options: { shouldCreateUser: true, data: metadata },
  });
  assert.equal(sent.error, null);
  const code = await standIn.control.lastCode(email);
  assert.match(code, /^\d{6}$/);

  const wrong = await client.auth.verifyOtp({ email, token: code === "000000" ? "111111" : "000000", type: "email" });
  assert.match(wrong.error?.message ?? "", /expired or is invalid/);

  const { data, error } = await client.auth.verifyOtp({ email, token: code, type: "email" });
  assert.equal(error, null);
  assert.equal(data.user.email, email);
  assert.deepEqual(data.user.user_metadata, metadata);
  assert.equal(data.user.app_metadata.provider, "email");
  assert.ok(
    JSON.parse(client.storage.getItem(SESSION_KEY)).access_token,
    "the session is kept where the client keeps it",
  );

  const again = await backendClient(standIn).auth.verifyOtp({ email, token: code, type: "email" });
  assert.match(again.error?.message ?? "", /expired or is invalid/, "a code counts once");

  const users = await standIn.control.rows("users");
  assert.deepEqual(
    users.find((u) => u.id === data.user.id),
    { id: data.user.id, first_name: null, last_name: null },
  );
  const options = await backendClient(standIn).rpc("email_login_options", { p_email: email });
  assert.deepEqual(options.data, {
    exists: true,
    has_password: false,
    is_demo: false,
    password_setup_required: true,
    providers: ["email"],
  });
});

test("OAuth with PKCE: a wrong verifier and a used code are refused, the right exchange signs in", async () => {
  const page = backendClient(standIn);
  const { data } = await page.auth.signInWithOAuth({
    provider: "azure",
    options: { redirectTo: REDIRECT, skipBrowserRedirect: true, scopes: "email openid profile" },
  });
  const email = uniqueEmail("anna");
  const location = await standIn.control.oauth({ url: data.url, email, user_metadata: { name: "Anna Maria Muster" } });
  const code = new URL(location).searchParams.get("code");
  assert.equal(location.split("?")[0], REDIRECT);

  const stranger = backendClient(standIn);
  await stranger.auth.signInWithOAuth({
    provider: "azure",
    options: { redirectTo: REDIRECT, skipBrowserRedirect: true },
  });
  const wrongVerifier = await stranger.auth.exchangeCodeForSession(code);
  assert.match(wrongVerifier.error?.message ?? "", /code verifier/);

  const signedIn = await page.auth.exchangeCodeForSession(code);
  assert.equal(signedIn.error, null);
  assert.equal(signedIn.data.user.email, email);
  assert.equal(signedIn.data.user.app_metadata.provider, "azure");
  assert.deepEqual(signedIn.data.user.user_metadata, { name: "Anna Maria Muster" });

  const replay = backendClient(standIn);
  replay.storage.setItem(`${SESSION_KEY}-code-verifier`, page.storage.getItem(`${SESSION_KEY}-code-verifier`) ?? "x");
  const used = await replay.auth.exchangeCodeForSession(code);
  assert.match(used.error?.message ?? "", /flow state/, "a code counts once");
});

test("OAuth: a provider error comes back to the redirect address", async () => {
  const page = backendClient(standIn);
  const { data } = await page.auth.signInWithOAuth({
    provider: "google",
    options: { redirectTo: REDIRECT, skipBrowserRedirect: true },
  });
  const location = new URL(
    await standIn.control.oauth({ url: data.url, error: "access_denied", error_description: "Abgebrochen" }),
  );
  assert.equal(location.searchParams.get("error"), "access_denied");
  assert.equal(location.searchParams.get("error_description"), "Abgebrochen");
  assert.equal(location.searchParams.get("code"), null);
});

test("the password grant serves only accounts with a password", async () => {
  const email = uniqueEmail("demo");
  await standIn.control.seed({ students: [{ email, password: "geheim-123", is_demo: true, first_name: "Demo" }] });
  const options = await backendClient(standIn).rpc("email_login_options", { p_email: email });
  assert.equal(options.data.is_demo, true);
  assert.equal(options.data.has_password, true);

  const wrong = await backendClient(standIn).auth.signInWithPassword({ email, password: "falsch" });
  assert.match(wrong.error?.message ?? "", /Invalid login credentials/);
  const right = await backendClient(standIn).auth.signInWithPassword({ email, password: "geheim-123" });
  assert.equal(right.error, null);
  assert.equal(right.data.user.email, email);
});

test("refresh tokens rotate; after revocation a refresh signs the client out", async () => {
  const { student } = await seedClass(standIn.control);
  const { id } = student.lena;
  const expired = await standIn.control.session(id, -60);
  const client = backendClient(standIn, { session: expired });
  const events = [];
  client.auth.onAuthStateChange((event) => events.push(event));

  const { data: first } = await client.auth.getSession();
  assert.notEqual(first.session.access_token, expired.access_token, "an expired session is refreshed at once");
  assert.notEqual(first.session.refresh_token, expired.refresh_token);
  const reuse = await backendClient(standIn).auth.refreshSession({ refresh_token: expired.refresh_token });
  assert.match(reuse.error?.message ?? "", /Already Used/);

  const user = await client.auth.getUser();
  assert.equal(user.data.user.id, id);

  await standIn.control.revoke(id);
  const refreshed = await client.auth.refreshSession();
  assert.match(refreshed.error?.message ?? "", /Refresh Token Not Found/);
  assert.equal((await client.auth.getSession()).data.session, null);
  assert.ok(events.includes("SIGNED_OUT"), events.join());
});

test("a metadata update, a local sign-out and the storage key of the session", async () => {
  const { student } = await seedClass(standIn.control);
  const storage = new MemoryStorage();
  const client = backendClient(standIn, { session: student.lena.session, storage });
  const updated = await client.auth.updateUser({ data: { first_name: "Lena", last_name: "Meier" } });
  assert.equal(updated.error, null);
  assert.equal(updated.data.user.user_metadata.last_name, "Meier");

  const other = backendClient(standIn, { session: await standIn.control.session(student.lena.id) });
  assert.equal((await client.auth.signOut({ scope: "local" })).error, null);
  assert.equal(storage.getItem(SESSION_KEY), null);
  const refreshed = await other.auth.refreshSession();
  assert.equal(refreshed.error, null, "the other session stays signed in");
  const local = await backendClient(standIn).auth.refreshSession({ refresh_token: student.lena.session.refresh_token });
  assert.match(local.error?.message ?? "", /Not Found/, "the signed-out session's refresh token is gone");
});
