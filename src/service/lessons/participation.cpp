/*
 * Keeps the ledger's current participation and its open facts in step: switch_lesson opens a
 * participation and ends another one with "switched", record_lapse_fact and take_facts open and
 * close its "protection_off" facts, and end_participation closes the lapses, the idle fact and
 * then the participation. Each step changes the LedgerState in place and returns the new or closed
 * facts as LedgerEntries in the order they arose, for the caller to append. Every new fact gets a
 * random version-4 UUID from state.random; times are stored as text and read back with the
 * earliest instant standing for text that does not read. Pending decisions and known lessons of
 * the saved state are closed, kept or marked alongside.
 */
#include "service/lessons/participation.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/random.h"
#include "service/lessons/lesson_time.h"
#include "service/runtime/task_runtime.h"
#include "shared/text/hex.h"
#include "shared/time/text.h"

namespace vantoro::service {

namespace {

// A device that woke at most this long before an automatic join still counts as idle at the lesson's start.
constexpr std::int64_t kBackdateAfterWakeSeconds = 300;

// The entry carries the student as its account, so it goes to that student's logbook only.
LedgerEntry fact_entry(std::string_view student, records::Fact fact) {
  return LedgerEntry{std::string(student), records::LogbookEntry{std::move(fact)}};
}

// True only when a participation is open, it is the student's and its fact names LESSON.
bool is_current(const LedgerState& state, std::string_view student, const records::Lesson& lesson) {
  const auto& current = state.saved.current;
  return current && current->student == student && fact_is_about(current->fact, lesson);
}

// The device was idle when a lesson began at START: idle since before it, or idle across it and awake for at
// most 300 s.
bool idle_at(const LessonRuntime& runtime, time::Instant start, time::Instant now) {
  // An idle phase still running counts when it began at or before START, however long ago.
  // Otherwise the last finished phase must span START and have ended at most 300 s before NOW:
  // idle 07:50 to 08:10 with a start at 08:00 counts at 08:14 (240 s) but not at 08:16 (360 s).
  if (runtime.idle_since && *runtime.idle_since <= start) return true;
  const auto& last = runtime.last_idle;
  return last && last->from <= start && start < last->to &&
         whole_seconds_between(last->to, now) <= kBackdateAfterWakeSeconds;
}

}  // namespace

// A platform failure is never returned: the service panics, which is what lets RandomFill be
// treated as infallible.
void system_random_fill(std::span<std::uint8_t> out) {
  if (Status filled = platform::fill_random(out); !filled) {
    panic("Zufallsgenerator nicht verfügbar: " + filled.message());
  }
}

std::string make_fact_id(const RandomFill& random) {
  std::array<std::uint8_t, 16> bytes{};
  random(bytes);
  // Forces the version nibble of byte 6 to 4 and the top two bits of byte 8 to 10, the RFC 4122
  // version-4 and variant marks.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  const std::string hex = text::hex_encode(bytes);
  std::string id;
  id.reserve(36);
  for (std::size_t i = 0; i < hex.size(); ++i) {
    // A dash before hex positions 8, 12, 16 and 20 gives the 8-4-4-4-12 grouping: 32 digits and 4
    // dashes, the 36 reserved.
    if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
    id += hex[i];
  }
  return id;
}

// The fact is open: no `to`, no end reason; FROM is stored as time text.
records::Fact new_fact(const LedgerState& state, std::optional<records::Lesson> lesson,
                       records::FactKind kind, std::string_view reason, time::Instant from) {
  records::Fact fact;
  fact.id = make_fact_id(state.random);
  fact.lesson = std::move(lesson);
  fact.kind = kind;
  fact.reason = std::string(reason);
  fact.from = time::format_time_text(from);
  return fact;
}

time::Instant fact_from(const records::Fact& fact) { return instant_or_earliest(fact.from); }

void close_fact_at(records::Fact& fact, time::Instant t) {
  // Clamping to the fact's own start turns a close before it into an empty span rather than a
  // negative one; a start that does not read counts as the earliest instant, so T is taken as it
  // is.
  fact.to = time::format_time_text(std::max(fact_from(fact), t));
}

bool fact_is_about(const records::Fact& fact, const records::Lesson& lesson) {
  return fact.lesson && *fact.lesson == lesson;
}

// With REASON none every open lapse fact is closed; the others keep their order. Nothing happens
// without a current participation.
LedgerEntries take_facts(LedgerState& state, std::optional<std::string_view> reason, time::Instant t) {
  auto& current = state.saved.current;
  if (!current) return {};
  LedgerEntries entries;
  std::vector<records::Fact> rest;
  for (records::Fact& fact : current->off) {
    if (reason && fact.reason != *reason) {
      rest.push_back(std::move(fact));
      continue;
    }
    close_fact_at(fact, t);
    entries.push_back(fact_entry(current->student, std::move(fact)));
  }
  current->off = std::move(rest);
  return entries;
}

LedgerEntries record_lapse_fact(LedgerState& state, std::string_view reason, time::Instant since,
                                std::optional<time::Instant> until) {
  auto& current = state.saved.current;
  if (!current) return {};
  auto& off = current->off;
  // At most one open fact per reason: an open one found is only ever closed here, never
  // duplicated.
  const auto open =
      std::find_if(off.begin(), off.end(), [&](const records::Fact& f) { return f.reason == reason; });
  if (open != off.end()) {
    // The lapse is already open and still going: nothing to record.
    if (!until) return {};
    records::Fact fact = std::move(*open);
    off.erase(open);
    // Closed no later than the participation's end and, through close_fact_at, no earlier than its
    // own start.
    close_fact_at(fact, std::min(*until, current->ends_at));
    return {fact_entry(current->student, std::move(fact))};
  }
  // A lapse watched since before the participation began counts from the participation's start:
  // since 07:40, participation from 07:45, until 08:10 and an end at 08:30 give a fact from 07:45
  // to 08:10.
  const time::Instant begin = std::max(since, fact_from(current->fact));
  std::optional<time::Instant> end;
  if (until) {
    end = std::min(*until, current->ends_at);
    // A span cut to nothing by the participation's end or start records no fact.
    if (*end <= begin) return {};
  }
  records::Fact fact = new_fact(state, current->fact.lesson, records::FactKind::ProtectionOff, reason, begin);
  if (end) {
    fact.to = time::format_time_text(*end);
  } else {
    // An open fact is kept on the participation as a copy while the returned entry carries the
    // same id; a closed one is only returned.
    off.push_back(fact);
  }
  return {fact_entry(current->student, std::move(fact))};
}

LedgerEntries close_open_lapses(LedgerState& state, time::Instant t, bool quiet) {
  // The watched lapses are emptied first, so none stays watched even when no participation is
  // open.
  const auto watched = std::exchange(state.runtime.lapses, {});
  LedgerEntries entries;
  // The app_closed fact is recorded before take_facts runs: an already open one is closed here at
  // T capped by the participation's end, and a new closed one covers the time since the lapse was
  // watched.
  if (const auto app_closed = watched.find(reasons::kAppClosed);
      app_closed != watched.end() && !quiet && !state.runtime.app_grace) {
    entries = record_lapse_fact(state, reasons::kAppClosed, app_closed->second, t);
  }
  append_entries(entries, take_facts(state, std::nullopt, t));
  return entries;
}

LedgerEntries take_lesson_decisions(LedgerState& state, std::string_view student,
                                    const records::Lesson& lesson, time::Instant now) {
  LedgerEntries entries;
  std::vector<records::Decision> rest;
  for (records::Decision& decision : state.saved.decisions) {
    // Decisions of other students or about other lessons stay, in their order.
    if (decision.student != student || !fact_is_about(decision.fact, lesson)) {
      rest.push_back(std::move(decision));
      continue;
    }
    close_fact_at(decision.fact, now);
    entries.push_back(fact_entry(decision.student, std::move(decision.fact)));
  }
  state.saved.decisions = std::move(rest);
  return entries;
}

void remember_known_lesson(LedgerState& state, std::string_view student, const records::Lesson& lesson,
                           time::Instant ends_at) {
  auto& known = state.saved.known;
  // Adds only when the student and lesson are absent; an existing entry keeps its end and any left
  // time.
  const bool present = std::any_of(known.begin(), known.end(), [&](const records::Known& k) {
    return k.student == student && k.lesson == lesson;
  });
  if (!present) known.push_back(records::Known{std::string(student), lesson, ends_at, std::nullopt});
}

void forget_known_lesson(LedgerState& state, std::string_view student, const records::Lesson& lesson) {
  std::erase_if(state.saved.known, [&](const records::Known& k) {
    // Only entries without a left time go, so a lesson the student left stays known.
    return k.student == student && k.lesson == lesson && !k.left;
  });
}

void remember_left_lesson(LedgerState& state, std::string_view student, const records::Lesson& lesson,
                          time::Instant ends_at, time::Instant t) {
  // Makes sure an entry exists, then stamps T on every matching entry not yet left; an earlier
  // left time is kept.
  remember_known_lesson(state, student, lesson, ends_at);
  for (records::Known& known : state.saved.known) {
    if (known.student == student && known.lesson == lesson && !known.left) known.left = t;
  }
}

LedgerEntries switch_lesson(LedgerState& state, std::string_view student, const records::Lesson& lesson,
                            bool automatic, std::optional<time::Instant> start, time::Instant ends_at,
                            time::Instant now) {
  // Pending decisions about LESSON are closed even when it is already the current one.
  LedgerEntries entries = take_lesson_decisions(state, student, lesson, now);
  // Rejoining the current lesson only moves its end; no second participation is opened.
  if (is_current(state, student, lesson)) {
    state.saved.current->ends_at = ends_at;
    return entries;
  }
  append_entries(entries, end_participation(state, now, reasons::kSwitched));
  remember_known_lesson(state, student, lesson, ends_at);
  // A join by hand clears the left time of every entry the student has for this lesson.
  if (!automatic) {
    // Joined by hand: a leave before no longer keeps the lesson known past a retracted decision.
    for (records::Known& known : state.saved.known) {
      if (known.student == student && known.lesson == lesson) known.left.reset();
    }
  }

  const LessonRuntime& runtime = state.runtime;
  // Backdating needs an automatic join, a known start that is not in the future and a device idle
  // at that start; otherwise the participation starts now.
  const bool backdated = automatic && start && *start <= now && idle_at(runtime, *start, now);
  const time::Instant from = backdated ? *start : now;

  records::Fact participation = new_fact(state, lesson, records::FactKind::Participation,
                                         automatic ? reasons::kAuto : reasons::kManual, from);
  entries.push_back(fact_entry(student, participation));

  std::optional<records::Fact> open_idle;
  // A running idle phase opens an idle fact at the participation's start that stays open on it. A
  // backdated join without one got here only because last_idle passed idle_at, so last_idle is set
  // and gives a closed fact up to the wake.
  if (runtime.idle_since) {
    open_idle = new_fact(state, lesson, records::FactKind::DeviceIdle, runtime.idle_reason, from);
    entries.push_back(fact_entry(student, *open_idle));
  } else if (backdated) {
    // Idle when the lesson began, awake since: the idle time before the join is already over.
    records::Fact idle =
        new_fact(state, lesson, records::FactKind::DeviceIdle, runtime.last_idle->reason, from);
    idle.to = time::format_time_text(runtime.last_idle->to);
    entries.push_back(fact_entry(student, std::move(idle)));
  }

  // The entry above holds a copy of the participation fact, so the logged fact and the stored one
  // share an id.
  state.saved.current =
      records::Current{std::string(student), std::move(participation), ends_at, std::move(open_idle), {}};

  // While a start-up gap of an orderly stop is replayed, the join also records a closed
  // "vantoro_stopped" lapse from the join to the gap's end, capped at the participation's end.
  if (runtime.replay_gap && runtime.replay_gap->cause == GapCause::NotRunning) {
    // Joined for time in which the service did not run: the lesson went unprotected until the gap's end.
    append_entries(entries, record_lapse_fact(state, reasons::kVantoroStopped, from, runtime.replay_gap->to));
  }
  return entries;
}

LedgerEntries end_participation(LedgerState& state, time::Instant t, std::string_view end_reason) {
  // Lapses are closed first and are no longer watched even when no participation is open; the
  // returned order is lapse facts, idle fact, participation.
  LedgerEntries entries = close_open_lapses(state, t, false);
  std::optional<records::Current> current = std::exchange(state.saved.current, std::nullopt);
  if (!current) return entries;
  if (current->idle) {
    close_fact_at(*current->idle, t);
    entries.push_back(fact_entry(current->student, std::move(*current->idle)));
  }
  close_fact_at(current->fact, t);
  current->fact.end_reason = std::string(end_reason);
  entries.push_back(fact_entry(current->student, std::move(current->fact)));
  return entries;
}

bool confirm_current_lesson(LedgerState& state, std::string_view student, const records::Lesson& lesson,
                            time::Instant ends_at) {
  // Only the end changes; the participation and its facts stay as they are.
  if (!is_current(state, student, lesson)) return false;
  state.saved.current->ends_at = ends_at;
  return true;
}

LedgerEntries end_lesson_by_teacher(LedgerState& state, std::string_view student,
                                    const records::Lesson& lesson, time::Instant now) {
  if (!is_current(state, student, lesson)) return {};
  return end_participation(state, now, reasons::kLessonEnd);
}

std::optional<CurrentLessonSummary> current_lesson_summary(const LedgerState& state) {
  const auto& current = state.saved.current;
  // No summary when nothing is open or the participation's fact names no lesson; automatic means
  // the participation began with the "auto" reason.
  if (!current || !current->fact.lesson) return std::nullopt;
  return CurrentLessonSummary{current->student, *current->fact.lesson, current->ends_at,
                              current->fact.reason == reasons::kAuto};
}

}  // namespace vantoro::service
