#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/lessons/lesson_state.h"
#include "shared/records/ledger_records.h"
#include "shared/time/instant.h"

// Which student takes part in which lesson, and the open facts, decisions and known lessons that the
// other lesson steps build on.
namespace vantoro::service {

// The current participation as the ledger's queries report it.
struct CurrentLessonSummary {
  std::string student;
  records::Lesson lesson;
  time::Instant ends_at{};
  // The participation began by an automatic join.
  bool automatic = false;

  bool operator==(const CurrentLessonSummary&) const = default;
};

// A random version-4 UUID in lower-case text (36 characters) from 16 bytes of RANDOM.
std::string make_fact_id(const RandomFill& random);

// A new open fact.
records::Fact new_fact(const LedgerState& state, std::optional<records::Lesson> lesson,
                       records::FactKind kind, std::string_view reason, time::Instant from);

// The fact's start; a from that does not read counts as the earliest instant.
time::Instant fact_from(const records::Fact& fact);

// Closes FACT at T, never before its own start.
void close_fact_at(records::Fact& fact, time::Instant t);

// True when the fact is about LESSON (a fact without a lesson is about none).
bool fact_is_about(const records::Fact& fact, const records::Lesson& lesson);

// Closes at T and removes the open lapse facts of the current participation: those with REASON, or all.
LedgerEntries take_facts(LedgerState& state, std::optional<std::string_view> reason, time::Instant t);

// Opens (UNTIL none) or closes the "protection_off" fact of one lapse reason of the current participation.
LedgerEntries record_lapse_fact(LedgerState& state, std::string_view reason, time::Instant since,
                                std::optional<time::Instant> until);

// Stops watching every lapse and closes every open lapse fact at T; a watched "app_closed" lapse leaves a
// fact unless QUIET or the application's start-up grace holds.
LedgerEntries close_open_lapses(LedgerState& state, time::Instant t, bool quiet);

// Closes at NOW and removes the student's pending decisions about LESSON.
LedgerEntries take_lesson_decisions(LedgerState& state, std::string_view student,
                                    const records::Lesson& lesson, time::Instant now);

void remember_known_lesson(LedgerState& state, std::string_view student, const records::Lesson& lesson,
                           time::Instant ends_at);

// Drops the student's known entries for LESSON, keeping the order of the others; a lesson the student left
// stays known.
void forget_known_lesson(LedgerState& state, std::string_view student, const records::Lesson& lesson);

// The student left LESSON at T: it is not joined automatically again, whatever becomes of the decisions
// about it, until the student joins it by hand or it is over.
void remember_left_lesson(LedgerState& state, std::string_view student, const records::Lesson& lesson,
                          time::Instant ends_at, time::Instant t);

// Makes LESSON the student's current participation, ending another one with "switched". An automatic
// join of a device that was idle when the lesson began starts at START.
LedgerEntries switch_lesson(LedgerState& state, std::string_view student, const records::Lesson& lesson,
                            bool automatic, std::optional<time::Instant> start, time::Instant ends_at,
                            time::Instant now);

// Ends the current participation at T: its lapses, its idle fact, then the participation itself.
LedgerEntries end_participation(LedgerState& state, time::Instant t, std::string_view end_reason);

// True when the current participation is the student's in LESSON; its end then becomes ENDS_AT.
bool confirm_current_lesson(LedgerState& state, std::string_view student, const records::Lesson& lesson,
                            time::Instant ends_at);

// The teacher ended the lesson: ends the student's participation in it at NOW.
LedgerEntries end_lesson_by_teacher(LedgerState& state, std::string_view student,
                                    const records::Lesson& lesson, time::Instant now);

std::optional<CurrentLessonSummary> current_lesson_summary(const LedgerState& state);

}  // namespace vantoro::service
