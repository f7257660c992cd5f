import { describe, expect, it } from "vitest";
import { countdownLabel, durationLabel, lastUpdatedLabel, spokenDurationLabel } from "./labels";
import { startOfWeek, weekDays, weekRange } from "./week";

describe("weeks from Monday to Sunday in local time", () => {
  it.each([
    ["an ordinary week", "2026-12-16T12:00:00+01:00", "2026-12-13T23:00:00.000Z", "2026-12-20T23:00:00.000Z"],
    [
      "Sunday belongs to the week before",
      "2026-12-20T23:30:00+01:00",
      "2026-12-13T23:00:00.000Z",
      "2026-12-20T23:00:00.000Z",
    ],
    [
      "summer time begins on its Sunday",
      "2027-03-28T12:00:00+02:00",
      "2027-03-21T23:00:00.000Z",
      "2027-03-28T22:00:00.000Z",
    ],
    [
      "summer time ends on its Sunday",
      "2027-10-27T12:00:00+02:00",
      "2027-10-24T22:00:00.000Z",
      "2027-10-31T23:00:00.000Z",
    ],
  ])("%s", (_name, day, from, until) => {
    const monday = startOfWeek(new Date(day));
    expect(weekRange(monday)).toEqual({ from, until });
    expect(weekDays(monday).map((d) => [d.getDay(), d.getHours()])).toEqual(
      [1, 2, 3, 4, 5, 6, 0].map((weekday) => [weekday, 0]),
    );
  });
});

describe("labels", () => {
  const start = "2026-12-14T09:00:00.000Z";
  const after = (minutes: number) => new Date(Date.parse(start) + minutes * 60_000).toISOString();

  it.each([
    [45, "45 Min.", "45 Minuten"],
    [1, "1 Min.", "1 Minute"],
    [60, "1 Std.", "1 Stunde"],
    [120, "2 Std.", "2 Stunden"],
    [90, "1 Std. 30 Min.", "1 Stunde 30 Minuten"],
    [121, "2 Std. 1 Min.", "2 Stunden 1 Minute"],
  ])("a lesson of %i minutes", (minutes, shown, spoken) => {
    expect(durationLabel(start, after(minutes))).toBe(shown);
    expect(spokenDurationLabel(start, after(minutes))).toBe(spoken);
  });

  it.each([
    [0.3, "In 1 Min."],
    [5, "In 5 Min."],
    [59.4, "In 59 Min."],
    [60, "In 1 Std."],
    [130, "In 2 Std. 10 Min."],
  ])("the countdown %f minutes ahead", (minutes, label) => {
    expect(countdownLabel(after(minutes), Date.parse(start))).toBe(label);
  });

  it.each([
    ["a copy of today", "2026-12-14T08:54:00.000Z", "Zuletzt aktualisiert: heute, 09:54"],
    ["a copy of yesterday", "2026-12-13T17:00:00.000Z", "Zuletzt aktualisiert: 13.12., 18:00"],
    ["a copy of last year", "2025-12-30T07:05:00.000Z", "Zuletzt aktualisiert: 30.12.2025, 08:05"],
    ["no time", "gestern", null],
    ["no copy", null, null],
  ])("the last-updated line of %s", (_name, fetchedAt, line) => {
    expect(lastUpdatedLabel(fetchedAt, Date.parse("2026-12-14T10:00:00.000Z"))).toBe(line);
  });
});
