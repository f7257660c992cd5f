// The school portal in real Chromium against the backend stand-in: joining a class by its code, a wrong code,
// leaving a class, and the buttons' explanations without a connection. The class list comes from the plan that
// the fake native layer's plan model fetches from the stand-in after every change.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { shots, useE2e } from "./harness.mjs";
import { MONDAY_0900, planFake, seedSchool } from "./schedulePages.mjs";

const e2e = useE2e();

async function openPortal(student) {
  const opened = await e2e.openSignedIn(student, { fake: planFake(), clock: MONDAY_0900 });
  await opened.page.getByRole("button", { name: "Schulportal" }).click();
  await opened.page.getByRole("heading", { name: "Schulportal", level: 1 }).waitFor();
  return opened;
}

const cardNames = (page) =>
  page.locator('[aria-labelledby="classes-title"] li h3').evaluateAll((items) => items.map((i) => i.textContent));

test("a student joins a class by its code, a wrong code shakes, and the class is left again", async () => {
  const student = await e2e.seedStudent();
  const { codes } = await seedSchool(e2e.control, student, { member: false });
  const { context, page, errors } = await openPortal(student);
  await page.getByText("Noch keine Kurse").waitFor();
  await page.screenshot({ path: join(shots, "school-empty.png") });

  await page.getByRole("button", { name: "Kurs beitreten" }).click();
  const dialog = page.getByRole("dialog", { name: "Kurs beitreten" });
  const input = dialog.getByRole("textbox", { name: "Kurs-Code" });
  assert.ok(await input.evaluate((el) => el === document.activeElement), "the code input has the focus");
  await page.screenshot({ path: join(shots, "school-join-dialog.png") });
  await input.pressSequentially("qq-qqq 1q");
  await dialog.getByText("Diesen Code gibt es nicht. Prüf ihn und versuch es nochmal.").waitFor();
  assert.equal(await input.inputValue(), "QQQQQQ");
  await page.screenshot({ path: join(shots, "school-join-wrong-code.png") });

  await input.fill("");
  const typed = `${codes.c1.slice(0, 3).toLowerCase()}-${codes.c1.slice(3)}`;
  await input.pressSequentially(typed);
  await dialog.getByText("Erfolgreich beigetreten!").waitFor();
  await page.screenshot({ path: join(shots, "school-joined.png") });
  await dialog.waitFor({ state: "detached" });
  assert.deepEqual(await cardNames(page), ["3a Mathematik"]);
  await page.screenshot({ path: join(shots, "school-classes.png") });
  await page.getByRole("button", { name: "Zeitplan" }).click();
  await page.getByText("10:00–10:45").waitFor();
  await page.getByRole("button", { name: "Schulportal" }).click();

  await page.getByRole("button", { name: "Optionen für 3a Mathematik" }).click();
  await page.getByRole("menuitem", { name: "Kurs verlassen" }).click();
  const leave = page.getByRole("alertdialog", { name: "3a Mathematik verlassen?" });
  await page.screenshot({ path: join(shots, "school-leave-dialog.png") });
  await leave.getByRole("button", { name: "Ja, verlassen" }).click();
  await leave.waitFor({ state: "detached" });
  await page.getByText("Noch keine Kurse").waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});

test("without a connection the join and leave buttons explain why nothing happens", async () => {
  const student = await e2e.seedStudent();
  await seedSchool(e2e.control, student);
  const { context, page, errors } = await openPortal(student);
  await page.getByRole("button", { name: "Optionen für 4b Deutsch" }).waitFor();
  const joinRequests = await e2e.nextRequestIndex();
  await context.setOffline(true);

  await page.getByRole("button", { name: "Beitreten" }).click();
  await page.getByRole("status").getByText("Verbinde dich mit dem Internet, um einem Kurs beizutreten.").waitFor();
  await page.screenshot({ path: join(shots, "school-offline-join.png") });
  assert.equal(await page.getByRole("dialog", { name: "Kurs beitreten" }).count(), 0);

  await page.getByRole("button", { name: "Optionen für 4b Deutsch" }).click();
  await page.getByRole("menuitem", { name: "Kurs verlassen" }).click();
  await page.getByRole("status").getByText("Verbinde dich mit dem Internet, um den Kurs zu verlassen.").waitFor();
  await page.screenshot({ path: join(shots, "school-offline-leave.png") });
  assert.equal(await page.getByRole("alertdialog").count(), 0);
  // Other files' students may join classes meanwhile.
  const sent = await e2e.requests({ since: joinRequests, path: "/rest/v1/rpc/join_class_by_code" });
  assert.deepEqual(
    sent.filter((r) => r.caller.id === student.id),
    [],
  );
  assert.deepEqual(errors, []);
  await context.close();
});
