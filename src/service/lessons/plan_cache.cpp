/*
 * Keeps the last good plan of each account in a map saved as one JSON state file, and expands a
 * plan into lessons around an instant. load_plans reads the whole file through read_plans_text,
 * which checks every account id and validates every plan, and a plan of a newer schema version is
 * the only entry that can be dropped alone. save_plans replaces an account's plan and rewrites the
 * whole file on every call. It compares index_plan digests to report whether the classes or their
 * schedule versions changed. plan_occurrences widens the asked window, expands it, then filters
 * and sorts the lessons.
 */
#include "service/lessons/plan_cache.h"

#include <algorithm>
#include <chrono>

#include "service/lessons/accounts.h"
#include "service/runtime/state_dir.h"
#include "service/runtime/state_file.h"
#include "shared/json/json.h"
#include "shared/records/schedule.h"
#include "shared/time/text.h"

namespace vantoro::service {
namespace {

// The window reaches back 24 hours, so a lesson that began before AT and is still running is
// expanded.
constexpr std::chrono::hours kLookBack{24};
// UNTIL is moved 1 ms later, so a lesson starting exactly at UNTIL lies in the expanded range; the
// tests expect one when AT equals UNTIL.
constexpr std::chrono::milliseconds kUntilIncluded{1};

// Linear search that returns the first profile with the id, or null, in which case
// plan_occurrences skips the lesson.
const records::Profile* find_profile(const records::StudentSnapshot& snapshot, std::string_view id) {
  const auto& profiles = snapshot.teacher_profiles;
  const auto found =
      std::find_if(profiles.begin(), profiles.end(), [&](const records::Profile& p) { return p.id == id; });
  return found == profiles.end() ? nullptr : &*found;
}

// Only a version above the current schema counts; an equal or older one does not.
bool newer_plan_version(std::uint64_t version) { return version > records::kSnapshotSchemaVersion; }

// Whether TEXT holds a plan of a newer version, which a newer program may have kept with members this one
// does not know.
bool holds_newer_plan(std::string_view text) {
  // A text that does not parse, or whose top level is not an object, holds no newer plan. A
  // version that is negative or fractional (not of the Unsigned kind) does not count either.
  auto document = json::parse(text);
  const json::Object* plans = document ? document->as_object() : nullptr;
  if (plans == nullptr) return false;
  return std::any_of(plans->begin(), plans->end(), [](const auto& entry) {
    const json::Value* version = entry.second.find("schema_version");
    const json::Number* number = version != nullptr ? version->as_number() : nullptr;
    return number != nullptr && number->kind() == json::Number::Kind::Unsigned &&
           newer_plan_version(number->as_unsigned());
  });
}

// Only plans that passed validation are written, each under its account id: anything else is damage, except
// a plan of a newer version, which is dropped as before.
Result<PlanCache> read_plans_text(std::string_view text) {
  // The strict read comes first. Only when it fails and some entry has a newer schema_version is
  // the text read again with json::from_text, so a newer plan with members unknown here does not
  // sink the whole file (the tests load one entry from such a text).
  auto read = read_own_record<PlanCache>(text);
  if (!read) {
    if (!holds_newer_plan(text)) return read;
    read = json::from_text<PlanCache>(text);
    if (!read) return read;
  }
  // erase returns the next iterator, so the loop advances only on the branch that keeps the entry;
  // otherwise it would skip one.
  for (auto entry = read->begin(); entry != read->end();) {
    // One bad account id fails the whole read, not just its entry.
    if (Status id = check_stored_account_id(entry->first); !id) return id.error();
    Status valid = records::validate_snapshot(entry->second);
    if (valid) {
      ++entry;
    } else if (newer_plan_version(entry->second.schema_version)) {
      entry = read->erase(entry);
    } else {
      return make_error(entry->first + ": " + valid.message());
    }
  }
  return read;
}

// Loading and replacing plans.json both go through read_plans_text.
OwnStateFile<PlanCache> plans_file() { return {kPlansFile, &read_plans_text}; }

}  // namespace

// Only class ids and schedule versions go in, so other edits, such as a teacher profile's name, do
// not count as a change. insert_or_assign lets a later class with a repeated id overwrite the
// earlier one.
json::Value index_plan(const records::StudentSnapshot& snapshot) {
  json::Object classes;
  for (const records::Class& c : snapshot.classes)
    classes.insert_or_assign(c.id, json::Value(c.schedule_version));
  json::Object digest;
  digest.insert_or_assign("classes", json::Value(std::move(classes)));
  return json::Value(std::move(digest));
}

bool save_plans(PlanCache& cache, std::string_view account, records::StudentSnapshot snapshot) {
  const auto found = cache.find(account);
  // Worked out before the insert overwrites the old plan. An account seen for the first time
  // counts as changed.
  const bool changed = found == cache.end() || index_plan(found->second) != index_plan(snapshot);
  cache.insert_or_assign(std::string(account), std::move(snapshot));
  // The state folder is made again if it is gone. A failed write is ignored, and the in-memory
  // cache keeps the new plan anyway.
  if (ensure_state_dir()) (void)replace_own_state_file(plans_file(), cache);
  return changed;
}

// Any load failure yields an empty cache.
PlanCache load_plans() { return load_own_state_file(plans_file()).value_or(PlanCache{}); }

std::vector<LessonOccurrence> plan_occurrences(const records::StudentSnapshot& snapshot, time::Instant at,
                                               time::Instant until) {
  // checked_add fails when the shift leaves the instant range, for example with AT at the earliest
  // instant, and then no lessons are returned.
  const auto from = time::checked_add(at, -std::chrono::duration_cast<std::chrono::nanoseconds>(kLookBack));
  const auto to = time::checked_add(until, kUntilIncluded);
  if (!from || !to) return {};
  auto expanded = records::schedule_occurrences(snapshot.schedules, snapshot.pauses, *from, *to);
  // When the expansion refuses the window, for example because it is too long, no lessons are
  // returned.
  if (!expanded) return {};

  std::vector<LessonOccurrence> out;
  for (records::ScheduleOccurrence& occurrence : *expanded) {
    const auto start = time::parse_timestamp(occurrence.starts_at);
    const auto end = time::parse_timestamp(occurrence.ends_at);
    // An occurrence whose start or end text does not parse is skipped.
    if (!start || !end) continue;
    const records::Profile* profile = find_profile(snapshot, occurrence.profile_id);
    // An end equal to AT counts as ended: a 07:00-08:00 lesson is dropped at 08:00.
    if (profile == nullptr || *end <= at) continue;
    out.push_back(LessonOccurrence{
        std::move(occurrence.class_id),
        records::ScheduledLesson{std::move(occurrence.schedule_id), time::format_time_text(*start)},
        json::to_value(*profile), *start, *end});
  }
  // stable_sort keeps the expansion's order among lessons with the same start.
  std::stable_sort(out.begin(), out.end(),
                   [](const LessonOccurrence& a, const LessonOccurrence& b) { return a.start < b.start; });
  return out;
}

}  // namespace vantoro::service
