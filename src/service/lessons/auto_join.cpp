/*
 * Drives automatic joining over the planned lesson occurrences and keeps each student's lesson
 * settings in the ledger state. auto_join_tick visits one or more instants; at each it first ends
 * what is over through end_due_lessons, then offers every running occurrence to auto_join_lesson,
 * which joins, records a decision through record_decision, or does nothing. Standing decisions and
 * known lessons in state.saved stop a lesson from being decided twice. The settings functions keep
 * one JSON object per student with "auto_join" and "signed_in", and emit a settings entry only
 * when that object changed.
 */
#include "service/lessons/auto_join.h"

#include <algorithm>
#include <utility>

#include "service/lessons/participation.h"
#include "shared/json/messages.h"

namespace vantoro::service {

namespace {

constexpr std::string_view kAutoJoinKey = "auto_join";
constexpr std::string_view kSignedInKey = "signed_in";
// The order matters: the missing-field check walks this array, so an empty object reports
// "auto_join" as missing before "signed_in"; the array also names the allowed keys in the
// unknown-field error.
constexpr std::string_view kSettingsKeys[] = {kAutoJoinKey, kSignedInKey};
constexpr std::string_view kExpectedBool = "a boolean";

bool decides_on(const records::Decision& decision, std::string_view student, const records::Lesson& lesson) {
  return decision.student == student && fact_is_about(decision.fact, lesson);
}

// The student's stored settings member KEY, when the settings are an object that has it.
const json::Value* stored_setting(const LedgerState& state, std::string_view student, std::string_view key) {
  const auto settings = state.saved.settings.find(student);
  if (settings == state.saved.settings.end()) return nullptr;
  return settings->second.find(key);
}

// The JSON-bool members of the stored "auto_join" object; other values count as absent.
std::map<std::string, bool> stored_auto_join(const LedgerState& state, std::string_view student) {
  std::map<std::string, bool> choices;
  const json::Value* auto_join = stored_setting(state, student, kAutoJoinKey);
  const json::Object* object = auto_join ? auto_join->as_object() : nullptr;
  if (!object) return choices;
  for (const auto& [class_id, value] : *object) {
    // Non-boolean members are skipped, so such a class reads as unset; auto_join_enabled likewise
    // treats it as allowed.
    if (const bool* allowed = value.as_bool()) choices.emplace(class_id, *allowed);
  }
  return choices;
}

// Empty when the student has no settings or "signed_in" is not a boolean; refresh_lesson_settings
// relies on that emptiness.
std::optional<bool> stored_signed_in(const LedgerState& state, std::string_view student) {
  const json::Value* signed_in = stored_setting(state, student, kSignedInKey);
  const bool* value = signed_in ? signed_in->as_bool() : nullptr;
  return value ? std::optional<bool>(*value) : std::nullopt;
}

}  // namespace

LedgerEntries auto_join_tick(LedgerState& state, const std::optional<std::string>& account,
                             const std::vector<LessonOccurrence>& occurrences, time::Instant t) {
  const auto& scheduled = state.saved.scheduled;
  // The catch-up window starts at the previous tick only when that tick lies before T; otherwise
  // the bound is T, and pruning then leaves no extra points.
  const time::Instant lower = scheduled && *scheduled < t ? *scheduled : t;

  // Normally a tick looks only at its own time; a replayed gap or an idle device may have passed boundaries
  // that no tick saw.
  std::vector<time::Instant> points;
  if (state.runtime.replay_gap || state.runtime.idle_since) {
    for (const LessonOccurrence& occurrence : occurrences) {
      points.push_back(occurrence.start);
      points.push_back(occurrence.end);
    }
    if (state.saved.current) points.push_back(state.saved.current->ends_at);
    // Only boundaries strictly after the last tick and before T stay; T is added once below.
    // Example: last tick 08:00, T 10:00, one lesson 08:30–09:15 gives 08:30, 09:15, 10:00, so the
    // lesson can be joined at 08:30 and is ended at 09:15.
    prune_by_time_window(points, lower, t);
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
  }
  points.push_back(t);

  LedgerEntries entries;
  for (const time::Instant x : points) {
    // Ends run before joins at the same instant, so an occurrence starting exactly when the
    // current lesson ends is offered only after that participation was ended.
    append_entries(entries, end_due_lessons(state, x));
    if (!account) continue;
    for (const LessonOccurrence& occurrence : occurrences) {
      // Running means start inclusive, end exclusive; at x equal to its end the occurrence is not
      // offered.
      if (occurrence.start > x || x >= occurrence.end) continue;
      const bool permission = auto_join_enabled(state, *account, occurrence.class_id);
      append_entries(entries, auto_join_lesson(state, *account, occurrence.lesson, occurrence.start,
                                               occurrence.end, permission, x)
                                  .entries);
    }
  }
  state.saved.scheduled = t;
  return entries;
}

LedgerEntries end_due_lessons(LedgerState& state, time::Instant t) {
  LedgerEntries entries;
  if (const auto& current = state.saved.current; current && current->ends_at <= t) {
    // Ended at the lesson's own end rather than at T, so a late tick does not stretch the
    // participation.
    entries = end_participation(state, current->ends_at, reasons::kLessonEnd);
  }
  drop_ended_known(state, t);
  std::vector<records::Decision> pending;
  for (records::Decision& decision : state.saved.decisions) {
    // Decisions still running are kept; the rest are closed at their own end, not at T, and
    // emitted.
    if (decision.ends_at > t) {
      pending.push_back(std::move(decision));
      continue;
    }
    close_fact_at(decision.fact, decision.ends_at);
    entries.push_back(LedgerEntry{decision.student, std::move(decision.fact)});
  }
  state.saved.decisions = std::move(pending);
  return entries;
}

void prune_by_time_window(std::vector<time::Instant>& times, time::Instant lower, time::Instant upper) {
  std::erase_if(times, [&](time::Instant x) { return x <= lower || x >= upper; });
}

void drop_ended_known(LedgerState& state, time::Instant t) {
  std::erase_if(state.saved.known, [&](const records::Known& known) { return known.ends_at <= t; });
}

AutoJoinResult auto_join_lesson(LedgerState& state, std::string_view student, const records::Lesson& lesson,
                                time::Instant start, time::Instant ends_at, bool permission,
                                time::Instant now) {
  if (ends_at <= now) return {};
  const auto& saved = state.saved;
  // A known lesson, such as one remembered by record_decision for a decision other than
  // "other_lesson", is not decided again.
  if (std::any_of(saved.known.begin(), saved.known.end(), [&](const records::Known& known) {
        return known.student == student && known.lesson == lesson;
      })) {
    return {};
  }
  if (saved.current && saved.current->student == student && fact_is_about(saved.current->fact, lesson))
    return {};
  bool other_lesson = false;
  // Any standing decision other than "other_lesson" settles the lesson; an "other_lesson" one only
  // marks an earlier block, and the lesson may now be joined or decided anew.
  for (const records::Decision& decision : saved.decisions) {
    if (!decides_on(decision, student, lesson)) continue;
    if (decision.fact.reason != reasons::kOtherLesson) return {};
    other_lesson = true;
  }
  // The "auto_join_off" decision is asked from the lesson's start; if an "other_lesson" decision
  // stands, record_decision replaces it and starts the new fact at NOW instead.
  if (!permission)
    return {record_decision(state, student, lesson, reasons::kAutoJoinOff, start, ends_at, now)};
  if (saved.current)
    return {record_decision(state, student, lesson, reasons::kOtherLesson, start, ends_at, now)};
  // Kept out of the lesson by another one when it began: the participation begins now.
  const std::optional<time::Instant> backdate_to = other_lesson ? std::nullopt : std::optional(start);
  // Example: a lesson from 08:30 first reached by a tick at 08:40 is joined back-dated to 08:30,
  // while one held off by another lesson until 08:40 begins at 08:40.
  return {switch_lesson(state, student, lesson, true, backdate_to, ends_at, now), true};
}

LedgerEntries record_lesson_decision(LedgerState& state, std::string_view student,
                                     const records::Lesson& lesson, std::string_view decision,
                                     std::optional<time::Instant> start, time::Instant ends_at,
                                     time::Instant now) {
  if (ends_at <= now) return {};
  // Example: a lesson starting at 08:30 declined at 08:40 gets its decision from 08:40; declined
  // at 08:20, from 08:30; without START, from NOW.
  const time::Instant from = start && *start > now ? *start : now;
  return record_decision(state, student, lesson, decision, from, ends_at, now);
}

LedgerEntries record_decision(LedgerState& state, std::string_view student, const records::Lesson& lesson,
                              std::string_view reason, time::Instant from, time::Instant ends_at,
                              time::Instant now) {
  auto& decisions = state.saved.decisions;
  LedgerEntries entries;
  const auto existing = std::find_if(decisions.begin(), decisions.end(), [&](const records::Decision& d) {
    return decides_on(d, student, lesson);
  });
  if (existing != decisions.end()) {
    // The first decision stands except that an "other_lesson" one gives way to any other reason; a
    // second "other_lesson", or anything over a settled decision, yields no entries.
    if (reason == reasons::kOtherLesson || existing->fact.reason != reasons::kOtherLesson) return {};
    records::Decision replaced = std::move(*existing);
    decisions.erase(existing);
    close_fact_at(replaced.fact, now);
    entries.push_back(LedgerEntry{replaced.student, std::move(replaced.fact)});
    from = std::max(from, now);
  }
  // Only settling decisions make the lesson known until its end, so auto_join_lesson later skips
  // it outright; "other_lesson" leaves it open to be offered again.
  if (reason != reasons::kOtherLesson) remember_known_lesson(state, student, lesson, ends_at);
  records::Fact fact = new_fact(state, lesson, records::FactKind::Decision, reason, from);
  decisions.push_back(records::Decision{std::string(student), fact, ends_at});
  entries.push_back(LedgerEntry{std::string(student), std::move(fact)});
  return entries;
}

bool auto_join_enabled(const LedgerState& state, std::string_view student, std::string_view class_id) {
  const json::Value* auto_join = stored_setting(state, student, kAutoJoinKey);
  const json::Value* value = auto_join ? auto_join->find(class_id) : nullptr;
  const bool* allowed = value ? value->as_bool() : nullptr;
  return allowed ? *allowed : true;
}

LessonChoices auto_join_setting(const LedgerState& state, std::string_view student) {
  return LessonChoices{stored_auto_join(state, student), collect_skipped_decisions(state, student)};
}

std::vector<records::Lesson> collect_skipped_decisions(const LedgerState& state, std::string_view student) {
  std::vector<records::Lesson> skipped;
  for (const records::Decision& decision : state.saved.decisions) {
    if (decision.student == student && decision.fact.reason == reasons::kSkipped && decision.fact.lesson) {
      skipped.push_back(*decision.fact.lesson);
    }
  }
  return skipped;
}

LedgerEntries apply_lesson_settings(LedgerState& state, std::string_view student,
                                    const std::map<std::string, bool>& auto_join,
                                    std::optional<bool> signed_in,
                                    const std::vector<std::string>& class_ids) {
  const bool now_signed_in = signed_in ? *signed_in : stored_signed_in(state, student).value_or(false);
  std::map<std::string, bool> choices = stored_auto_join(state, student);
  // Incoming choices override stored ones per class; stored classes missing from AUTO_JOIN keep
  // their value.
  for (const auto& [class_id, allowed] : auto_join) choices.insert_or_assign(class_id, allowed);
  return store_lesson_settings(state, student, std::move(choices), now_signed_in, class_ids);
}

LedgerEntries refresh_lesson_settings(LedgerState& state, std::string_view account,
                                      const std::vector<std::string>& class_ids) {
  // A student who never sent settings keeps having none.
  const std::optional<bool> signed_in = stored_signed_in(state, account);
  if (!signed_in) return {};
  return store_lesson_settings(state, account, stored_auto_join(state, account), *signed_in, class_ids);
}

LedgerEntries store_lesson_settings(LedgerState& state, std::string_view student,
                                    std::map<std::string, bool> auto_join, bool signed_in,
                                    const std::vector<std::string>& class_ids) {
  // try_emplace leaves existing choices alone: a class set to false stays false, and classes
  // outside CLASS_IDS are kept.
  for (const std::string& class_id : class_ids) auto_join.try_emplace(class_id, true);
  json::Object choices;
  for (const auto& [class_id, allowed] : auto_join) choices.emplace(class_id, json::Value(allowed));
  json::Object settings;
  settings.emplace(kAutoJoinKey, json::Value(std::move(choices)));
  settings.emplace(kSignedInKey, json::Value(signed_in));
  json::Value value(std::move(settings));

  const auto stored = state.saved.settings.find(student);
  // An unchanged object yields no entry, so refreshing with the same plan stays silent.
  if (stored != state.saved.settings.end() && stored->second == value) return {};
  state.saved.settings.insert_or_assign(std::string(student), value);
  records::SettingsEntry entry;
  entry.value = std::move(value);
  return {LedgerEntry{std::string(student), std::move(entry)}};
}

Status check_stored_lesson_settings(const json::Value& settings) {
  const json::Object* members = settings.as_object();
  if (members == nullptr) return make_error(json::invalid_type(settings.found(), "lesson settings"));
  // Members are checked in object order and the first bad type or unknown key is returned; missing
  // keys are reported only after every present member passed.
  for (const auto& [key, member] : *members) {
    if (key == kAutoJoinKey) {
      const json::Object* choices = member.as_object();
      if (choices == nullptr) return make_error(json::invalid_type(member.found(), "a map"));
      for (const auto& [class_id, allowed] : *choices) {
        if (allowed.as_bool() == nullptr)
          return make_error(json::invalid_type(allowed.found(), kExpectedBool));
      }
    } else if (key == kSignedInKey) {
      if (member.as_bool() == nullptr) return make_error(json::invalid_type(member.found(), kExpectedBool));
    } else {
      return make_error(json::unknown_field(key, kSettingsKeys));
    }
  }
  for (std::string_view key : kSettingsKeys) {
    if (!members->contains(key)) return make_error(json::missing_field(key));
  }
  return {};
}

}  // namespace vantoro::service
