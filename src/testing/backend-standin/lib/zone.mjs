// Local dates and times in an IANA zone, for the occurrences of a weekly schedule rule.

const formatters = new Map();

function formatter(zone) {
  let f = formatters.get(zone);
  if (!f) {
    f = new Intl.DateTimeFormat("en-US", {
      timeZone: zone,
      hourCycle: "h23",
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
      second: "2-digit",
      weekday: "short",
    });
    formatters.set(zone, f);
  }
  return f;
}

const WEEKDAYS = { Mon: 1, Tue: 2, Wed: 3, Thu: 4, Fri: 5, Sat: 6, Sun: 7 };

/** The local calendar parts of instant AT (ms) in ZONE; throws for an unknown zone. */
export function localParts(zone, at) {
  const parts = Object.fromEntries(
    formatter(zone)
      .formatToParts(new Date(at))
      .map((p) => [p.type, p.value]),
  );
  return {
    date: `${parts.year}-${parts.month}-${parts.day}`,
    time: `${parts.hour}:${parts.minute}:${parts.second}`,
    weekday: WEEKDAYS[parts.weekday],
  };
}

const offsetAt = (zone, at) => {
  const { date, time } = localParts(zone, at);
  return Date.parse(`${date}T${time}Z`) - Math.floor(at / 1000) * 1000;
};

/** The instant (ms) of local DATE ("YYYY-MM-DD") and TIME ("HH:MM:SS") in ZONE. */
export function instantOf(zone, date, time) {
  const wall = Date.parse(`${date}T${time}Z`);
  const first = wall - offsetAt(zone, wall);
  const second = wall - offsetAt(zone, first);
  return second;
}

/** "8:00" or "08:00:00.5" as "08:00:00" (whole seconds). */
export function normalTime(text) {
  const match = /^\s*(\d{1,2})\s*:\s*(\d{1,2})(?:\s*:\s*(\d{1,2}))?/.exec(String(text ?? ""));
  if (!match) return null;
  return [match[1], match[2], match[3] ?? "0"].map((n) => n.padStart(2, "0")).join(":");
}
