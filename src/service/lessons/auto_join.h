#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/lessons/lesson_state.h"
#include "shared/json/value.h"
#include "shared/records/ledger_records.h"
#include "shared/result.h"
#include "shared/time/instant.h"

// The walk through the planned lessons: ending lessons that are over, joining the console's student
// automatically where the settings allow it, and the decisions that stand instead of a join.
namespace vantoro::service {

// A student's automatic joining per class and skipped lessons, as the desktop application lists them.
struct LessonChoices {
  std::map<std::string, bool> auto_join;
  std::vector<records::Lesson> skipped;

  bool operator==(const LessonChoices&) const = default;
};

struct AutoJoinResult {
  LedgerEntries entries;
  bool joined = false;
};

// Ends and joins lessons up to T for ACCOUNT (none: only ends). While a gap is replayed or the device is
// idle, every lesson boundary since the last tick is visited in order before T.
LedgerEntries auto_join_tick(LedgerState& state, const std::optional<std::string>& account,
                             const std::vector<LessonOccurrence>& occurrences, time::Instant t);

// Ends the participation, decisions and known lessons whose lesson is over at T.
LedgerEntries end_due_lessons(LedgerState& state, time::Instant t);

// Keeps the times strictly between LOWER and UPPER.
void prune_by_time_window(std::vector<time::Instant>& times, time::Instant lower, time::Instant upper);

// Drops the known lessons that ended at or before T.
void drop_ended_known(LedgerState& state, time::Instant t);

// One automatic-joining decision for one running lesson: joined, a decision recorded, or nothing.
AutoJoinResult auto_join_lesson(LedgerState& state, std::string_view student, const records::Lesson& lesson,
                                time::Instant start, time::Instant ends_at, bool permission,
                                time::Instant now);

// The student's own "declined" or "skipped", from the lesson's start at the earliest NOW.
LedgerEntries record_lesson_decision(LedgerState& state, std::string_view student,
                                     const records::Lesson& lesson, std::string_view decision,
                                     std::optional<time::Instant> start, time::Instant ends_at,
                                     time::Instant now);

// Records a decision unless one stands; an "other_lesson" decision gives way to any other.
LedgerEntries record_decision(LedgerState& state, std::string_view student, const records::Lesson& lesson,
                              std::string_view reason, time::Instant from, time::Instant ends_at,
                              time::Instant now);

// The student's permission to be joined automatically into lessons of CLASS_ID: true unless the settings
// hold false for it.
bool auto_join_enabled(const LedgerState& state, std::string_view student, std::string_view class_id);

LessonChoices auto_join_setting(const LedgerState& state, std::string_view student);

// The lessons of the student's pending "skipped" decisions.
std::vector<records::Lesson> collect_skipped_decisions(const LedgerState& state, std::string_view student);

// The student's settings as the desktop application sends them: AUTO_JOIN over the stored values.
LedgerEntries apply_lesson_settings(LedgerState& state, std::string_view student,
                                    const std::map<std::string, bool>& auto_join,
                                    std::optional<bool> signed_in, const std::vector<std::string>& class_ids);

// After a changed plan: adds its new classes to the settings of an account that has sent settings.
LedgerEntries refresh_lesson_settings(LedgerState& state, std::string_view account,
                                      const std::vector<std::string>& class_ids);

// Stores the settings, every class of CLASS_IDS allowed unless AUTO_JOIN says otherwise; one "settings"
// entry when they changed.
LedgerEntries store_lesson_settings(LedgerState& state, std::string_view student,
                                    std::map<std::string, bool> auto_join, bool signed_in,
                                    const std::vector<std::string>& class_ids);

// One account's settings as read back from lessons.json: an error unless they are what
// store_lesson_settings writes (exactly "auto_join", a map to booleans, and "signed_in", a boolean).
Status check_stored_lesson_settings(const json::Value& settings);

}  // namespace vantoro::service
