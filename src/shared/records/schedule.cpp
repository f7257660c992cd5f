/*
 * Checks a plan's schedule data and turns its weekly lesson rules into dated UTC occurrences.
 * validate_schedule tests the version, then the rules, then the pauses, and stops at the first
 * failure. schedule_occurrences walks each rule's local dates from the local date of from through
 * that of to, skipping paused dates. It converts local times through local_rule_instant, keeps
 * lessons that start inside the window, and sorts them. Any error discards everything gathered so
 * far.
 */
#include "shared/records/schedule.h"

#include <algorithm>

#include "shared/time/text.h"

namespace vantoro::records {

namespace {

// Weekdays are numbered as time::iso_weekday numbers them, and these bounds refuse 0 and 8.
constexpr std::uint32_t kFirstWeekday = 1;
constexpr std::uint32_t kLastWeekday = 7;
// The last date the written date form can carry.
constexpr time::Date kLastDate{date::year{9999} / 12 / 31};

Error error(std::string_view text) { return make_error(std::string(text)); }

bool is_weekday(std::uint32_t day) { return day >= kFirstWeekday && day <= kLastWeekday; }

// Needs an exact, case-sensitive id match; an empty class list matches nothing.
bool has_class(const std::vector<Class>& classes, const std::string& id) {
  return std::any_of(classes.begin(), classes.end(), [&](const Class& c) { return c.id == id; });
}

// Both pause dates are inclusive and are compared with the rule's local date.
bool paused(const std::vector<Pause>& pauses, const std::string& class_id, time::Date d) {
  return std::any_of(pauses.begin(), pauses.end(), [&](const Pause& p) {
    return p.class_id == class_id && p.starts_on <= d && d <= p.ends_on;
  });
}

}  // namespace

Status validate_schedule(std::uint32_t schema_version, const std::vector<Class>& classes,
                         const std::vector<Rule>& rules, const std::vector<Pause>& pauses) {
  if (schema_version != kSnapshotSchemaVersion) return error(kUnsupportedSnapshotVersion);
  for (const Rule& rule : rules) {
    if (!is_weekday(rule.day) || !(rule.start_time < rule.end_time) || !has_class(classes, rule.class_id)) {
      return error(kInvalidScheduleData);
    }
  }
  for (const Pause& pause : pauses) {
    if (pause.ends_on < pause.starts_on || !has_class(classes, pause.class_id))
      return error(kInvalidScheduleData);
  }
  return {};
}

Status validate_snapshot(const StudentSnapshot& snapshot) {
  return validate_schedule(snapshot.schema_version, snapshot.classes, snapshot.schedules, snapshot.pauses);
}

// One candidate instant is taken as it is. Two candidates mean a fold, and the later one wins.
// None means a gap, which needs the offset from before the gap, or the call fails with
// kUnknownTimezoneGap.
Result<time::Instant> local_rule_instant(const time::TimeZone& zone, const time::LocalDateTime& local) {
  const time::LocalInstants found = zone.instants_of(local);
  if (found.count == 1) return found.first;
  if (found.count == 2) return found.second;
  if (!found.offset_before_gap) return error(kUnknownTimezoneGap);
  // In a gap: read the wall clock as if it had not yet jumped.
  const std::int64_t wall_seconds =
      static_cast<std::int64_t>(date::sys_days{local.date}.time_since_epoch().count()) *
          time::kSecondsPerDay +
      local.time.seconds;
  // Example: 02:30 in Zurich on 2025-03-30 falls in the spring gap. Read as UTC it is 02:30Z, and
  // subtracting the winter offset of 3600 seconds gives 01:30Z.
  const std::optional<time::Instant> whole =
      time::from_unix_seconds(wall_seconds - found.offset_before_gap->count());
  if (!whole) return error(kTimestampOutOfRange);
  // Nanoseconds are added after the whole seconds so that each step gets its own range check.
  const std::optional<time::Instant> t =
      time::checked_add(*whole, std::chrono::nanoseconds{local.time.nanos});
  if (!t) return error(kTimestampOutOfRange);
  return *t;
}

Result<std::vector<ScheduleOccurrence>> schedule_occurrences(const std::vector<Rule>& rules,
                                                             const std::vector<Pause>& pauses,
                                                             time::Instant from, time::Instant to) {
  // The window is half-open and may span exactly 31 days; an empty window, a reversed one, or one
  // a nanosecond longer is refused.
  if (!(from < to) || to - from > kMaxScheduleWindow) return error(kInvalidCalendarRange);
  std::vector<ScheduleOccurrence> out;
  for (const Rule& rule : rules) {
    // A bad weekday fails the whole call, even after earlier rules have produced occurrences.
    if (!is_weekday(rule.day)) return error(kInvalidWeekday);
    const time::Date last = rule.timezone.local_date(to);
    // Dates are walked in the rule's own zone, so the first and last dates can differ from the UTC
    // dates of from and to.
    for (time::Date d = rule.timezone.local_date(from); d <= last;) {
      if (time::iso_weekday(d) == rule.day && !paused(pauses, rule.class_id, d)) {
        const Result<time::Instant> start = local_rule_instant(rule.timezone, {d, rule.start_time});
        if (!start) return start.error();
        // Only the start decides whether a lesson belongs to the window.
        if (*start >= from && *start < to) {
          // The end is converted only for lessons that are kept, and inside a gap it can equal the
          // start.
          const Result<time::Instant> end = local_rule_instant(rule.timezone, {d, rule.end_time});
          if (!end) return end.error();
          out.push_back(ScheduleOccurrence{rule.id, rule.class_id, rule.profile_id,
                                           time::format_occurrence_time(*start),
                                           time::format_occurrence_time(*end)});
        }
      }
      // Reaching kLastDate ends the call with kDateOutOfRange before the step to the next day.
      if (!(d < kLastDate)) return error(kDateOutOfRange);
      d = time::Date{date::sys_days{d} + date::days{1}};
    }
  }
  // The start texts compare in time order. Because the sort is stable, rules sharing both a start
  // and an id keep their rule order.
  std::stable_sort(out.begin(), out.end(), [](const ScheduleOccurrence& a, const ScheduleOccurrence& b) {
    if (a.starts_at != b.starts_at) return a.starts_at < b.starts_at;
    return a.schedule_id < b.schedule_id;
  });
  return out;
}

}  // namespace vantoro::records
