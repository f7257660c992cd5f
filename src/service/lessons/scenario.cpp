/*
 * Reads a JSON lesson scenario into named steps and replays them against one LedgerState. For each
 * step it prints the ledger entries and any result, then the final saved and runtime state.
 * Reading is strict: Fields records which members each step reader took, so a member no reader
 * asked for fails the scenario, as does an unknown member of a record argument. Each reader
 * decodes its arguments first and returns a closure that calls the matching ledger function later,
 * so every decoding error is found before any step runs. counting_random gives the replay
 * deterministic random bytes, so its output repeats from run to run.
 */
#include "service/lessons/scenario.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <utility>

#include "service/lessons/auto_join.h"
#include "service/lessons/device_state.h"
#include "service/lessons/participation.h"
#include "service/lessons/scenario_records.h"
#include "service/lessons/start_gaps.h"

namespace vantoro::service {

namespace {

// Tells whether T is a vector of JSON records, and if so, which record type its elements have.
template <class T>
struct IsRecordVector : std::false_type {};
template <json::RecordType T>
struct IsRecordVector<std::vector<T>> : std::true_type {
  using Element = T;
};

// The first member of OBJECT that record T does not declare, if any: a misspelt field must not pass unseen.
template <class T>
std::optional<std::string> unknown_member(const json::Value& value) {
  // A value that is not an object passes here and is left to from_value to refuse. The names come
  // from the record's declared fields, unpacked from the fields tuple into an array whose size is
  // the field count.
  const json::Object* object = value.as_object();
  if (object == nullptr) return std::nullopt;
  const auto names =
      std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
                 json::Record<T>::fields);
  for (const auto& [key, member] : *object) {
    // Each member is looked up by a linear search over the declared names.
    if (std::find(names.begin(), names.end(), key) == names.end()) return "unbekanntes Feld \"" + key + "\"";
  }
  return std::nullopt;
}

// VALUE as a T; records also refuse members they do not declare.
template <class T>
Result<T> decode(const json::Value& value) {
  // Only records and vectors of records get the extra check, and only at their top level. Records
  // nested deeper, and every other type, go straight to from_value.
  if constexpr (json::RecordType<T>) {
    if (auto unknown = unknown_member<T>(value)) return make_error(*unknown);
  } else if constexpr (IsRecordVector<T>::value) {
    // A value that is not an array skips the check, and from_value decides what happens to it.
    if (const json::Array* array = value.as_array()) {
      for (const json::Value& element : *array) {
        if (auto unknown = unknown_member<typename IsRecordVector<T>::Element>(element))
          return make_error(*unknown);
      }
    }
  }
  return json::from_value<T>(value);
}

// The members of one JSON object, each read at most once; a member nobody read is an unknown field. The
// first error is kept, with CONTEXT (the step) and the field's name.
class Fields {
 public:
  // Holds a reference to OBJECT, so the object must outlive this Fields; in both callers it lives
  // in the calling scope.
  Fields(const json::Object& object, std::string context) : object_(object), context_(std::move(context)) {}

  template <class T>
  T required(std::string_view name) {
    // take marks the name as read even when it is missing, so finish does not report it a second
    // time as unknown.
    const json::Value* value = take(name);
    if (value == nullptr) {
      fail(name, "fehlt");
      // After a failure a default T is returned so the reader can go on. Only the first error is
      // kept, and callers drop the step when finish returns one, so the defaults never run.
      return T{};
    }
    return decoded<T>(name, *value);
  }

  // Missing or null: none.
  template <class T>
  std::optional<T> optional(std::string_view name) {
    const json::Value* value = take(name);
    // An explicit null is treated like a missing member.
    if (value == nullptr || value->is_null()) return std::nullopt;
    return decoded<T>(name, *value);
  }

  template <class T>
  T or_default(std::string_view name) {
    // Missing or null gives T{}. A member that fails to decode also gives T{}, but its error is
    // recorded.
    return optional<T>(name).value_or(T{});
  }

  // The first error, once every member has been read.
  std::optional<std::string> finish() {
    // Runs after all reads, and reports the first member no reader took, unless an earlier error
    // is already kept.
    for (const auto& [key, value] : object_) {
      if (!read_.contains(key)) fail_with("unbekanntes Feld \"" + key + "\"");
    }
    return error_;
  }

 private:
  const json::Value* take(std::string_view name) {
    // The name is recorded before the lookup, for the same reason as in required.
    read_.emplace(name);
    const auto it = object_.find(name);
    return it == object_.end() ? nullptr : &it->second;
  }

  template <class T>
  T decoded(std::string_view name, const json::Value& value) {
    Result<T> result = decode<T>(value);
    if (!result) {
      fail(name, result.message());
      return T{};
    }
    return *std::move(result);
  }

  void fail(std::string_view name, std::string_view message) {
    // With context "Schritt 3 (switch_lesson)" and no "now", the message becomes: Schritt 3
    // (switch_lesson), Feld "now": fehlt.
    fail_with("Feld \"" + std::string(name) + "\": " + std::string(message));
  }

  void fail_with(std::string message) {
    // The first error wins, and later ones are dropped.
    if (error_) return;
    // At the scenario's top level the context is empty, so the message stands alone.
    error_ = context_.empty() ? std::move(message) : context_ + ", " + message;
  }

  const json::Object& object_;
  std::string context_;
  // The transparent comparator lets contains and lookups use keys without building new strings.
  std::set<std::string, std::less<>> read_;
  std::optional<std::string> error_;
};

using StepRun = std::function<StepOutcome(LedgerState&)>;

// A step whose function only produces ledger entries, with no "= " line.
StepOutcome entries_only(LedgerEntries entries) { return StepOutcome{std::move(entries), std::nullopt}; }

StepOutcome with_result(LedgerEntries entries, std::string result) {
  return StepOutcome{std::move(entries), std::move(result)};
}

// The value goes into the output as JSON text, with no entries.
template <class T>
StepOutcome result_only(const T& value) {
  return StepOutcome{{}, json::to_string(value)};
}

// One reader per step: it takes the step's arguments from the fields and returns the step to run.

StepRun read_take_facts(Fields& f) {
  // The read order decides which error is reported when several fields are wrong. [=] copies the
  // decoded arguments into the closure, so it does not depend on the JSON after reading.
  auto reason = f.optional<std::string>("reason");
  auto now = f.required<time::Instant>("now");
  return [=](LedgerState& s) { return entries_only(take_facts(s, reason, now)); };
}

StepRun read_record_lapse_fact(Fields& f) {
  auto reason = f.required<std::string>("reason");
  auto since = f.required<time::Instant>("since");
  auto until = f.optional<time::Instant>("until");
  return [=](LedgerState& s) { return entries_only(record_lapse_fact(s, reason, since, until)); };
}

StepRun read_close_open_lapses(Fields& f) {
  auto now = f.required<time::Instant>("now");
  // A missing "quiet" means false.
  auto quiet = f.or_default<bool>("quiet");
  return [=](LedgerState& s) { return entries_only(close_open_lapses(s, now, quiet)); };
}

StepRun read_take_lesson_decisions(Fields& f) {
  auto student = f.required<std::string>("student");
  auto lesson = f.required<records::Lesson>("lesson");
  auto now = f.required<time::Instant>("now");
  return [=](LedgerState& s) { return entries_only(take_lesson_decisions(s, student, lesson, now)); };
}

StepRun read_remember_known_lesson(Fields& f) {
  auto student = f.required<std::string>("student");
  auto lesson = f.required<records::Lesson>("lesson");
  auto ends_at = f.required<time::Instant>("ends_at");
  // Steps that only change state return no entries, so their output is just the header line.
  return [=](LedgerState& s) {
    remember_known_lesson(s, student, lesson, ends_at);
    return entries_only({});
  };
}

StepRun read_switch_lesson(Fields& f) {
  auto student = f.required<std::string>("student");
  auto lesson = f.required<records::Lesson>("lesson");
  // The JSON member "auto" feeds the automatic flag, and false when absent.
  auto automatic = f.or_default<bool>("auto");
  auto start = f.optional<time::Instant>("start");
  auto ends_at = f.required<time::Instant>("ends_at");
  auto now = f.required<time::Instant>("now");
  return [=](LedgerState& s) {
    return entries_only(switch_lesson(s, student, lesson, automatic, start, ends_at, now));
  };
}

StepRun read_end_participation(Fields& f) {
  auto now = f.required<time::Instant>("now");
  auto end_reason = f.required<std::string>("end_reason");
  return [=](LedgerState& s) { return entries_only(end_participation(s, now, end_reason)); };
}

StepRun read_confirm_current_lesson(Fields& f) {
  auto student = f.required<std::string>("student");
  auto lesson = f.required<records::Lesson>("lesson");
  auto ends_at = f.required<time::Instant>("ends_at");
  // The function's return value is printed after "= " instead of as entries.
  return [=](LedgerState& s) { return result_only(confirm_current_lesson(s, student, lesson, ends_at)); };
}

StepRun read_end_lesson_by_teacher(Fields& f) {
  auto student = f.required<std::string>("student");
  auto lesson = f.required<records::Lesson>("lesson");
  auto now = f.required<time::Instant>("now");
  return [=](LedgerState& s) { return entries_only(end_lesson_by_teacher(s, student, lesson, now)); };
}

// Reads no fields, so any member besides "step" fails as unknown.
StepRun read_current_lesson_summary(Fields&) {
  return [](LedgerState& s) { return result_only(current_lesson_summary(s)); };
}

StepRun read_apply_device_state_event(Fields& f) {
  auto event = f.required<DeviceEvent>("event");
  auto now = f.required<time::Instant>("now");
  return [=](LedgerState& s) { return entries_only(apply_device_state_event(s, event, now)); };
}

StepRun read_begin_device_idle(Fields& f) {
  auto now = f.required<time::Instant>("now");
  auto reason = f.required<std::string>("reason");
  return [=](LedgerState& s) { return entries_only(begin_device_idle(s, now, reason)); };
}

StepRun read_end_device_idle(Fields& f) {
  auto now = f.required<time::Instant>("now");
  return [=](LedgerState& s) { return entries_only(end_device_idle(s, now)); };
}

StepRun read_record_protection_lapse(Fields& f) {
  auto status = f.required<ProtectionStatus>("status");
  auto now = f.required<time::Instant>("now");
  return [=](LedgerState& s) { return entries_only(record_protection_lapse(s, status, now)); };
}

StepRun read_update_lapse(Fields& f) {
  auto reason = f.required<std::string>("reason");
  auto condition = f.required<bool>("condition");
  auto grace = f.required<std::int64_t>("grace");
  auto now = f.required<time::Instant>("now");
  return [=](LedgerState& s) { return entries_only(update_lapse(s, reason, condition, grace, now)); };
}

StepRun read_close_on_service_stop(Fields& f) {
  auto now = f.required<time::Instant>("now");
  return [=](LedgerState& s) { return entries_only(close_on_service_stop(s, now)); };
}

StepRun read_restore_runtime_state(Fields& f) {
  auto locked = f.or_default<bool>("locked");
  auto signed_out = f.or_default<bool>("signed_out");
  return [=](LedgerState& s) {
    restore_runtime_state(s, locked, signed_out);
    return entries_only({});
  };
}

StepRun read_apply_reconciliation(Fields& f) {
  // Missing "gaps" or "occurrences" give empty vectors; a missing "account" passes nullopt.
  auto gaps = f.or_default<std::vector<Gap>>("gaps");
  auto now = f.required<time::Instant>("now");
  auto account = f.optional<std::string>("account");
  auto occurrences = f.or_default<std::vector<LessonOccurrence>>("occurrences");
  return
      [=](LedgerState& s) { return entries_only(apply_reconciliation(s, gaps, now, account, occurrences)); };
}

StepRun read_auto_join_tick(Fields& f) {
  auto account = f.optional<std::string>("account");
  auto occurrences = f.or_default<std::vector<LessonOccurrence>>("occurrences");
  auto now = f.required<time::Instant>("now");
  return [=](LedgerState& s) { return entries_only(auto_join_tick(s, account, occurrences, now)); };
}

StepRun read_end_due_lessons(Fields& f) {
  auto now = f.required<time::Instant>("now");
  return [=](LedgerState& s) { return entries_only(end_due_lessons(s, now)); };
}

StepRun read_drop_ended_known(Fields& f) {
  auto now = f.required<time::Instant>("now");
  return [=](LedgerState& s) {
    drop_ended_known(s, now);
    return entries_only({});
  };
}

StepRun read_auto_join_lesson(Fields& f) {
  auto student = f.required<std::string>("student");
  auto lesson = f.required<records::Lesson>("lesson");
  auto start = f.required<time::Instant>("start");
  auto ends_at = f.required<time::Instant>("ends_at");
  auto permission = f.required<bool>("permission");
  auto now = f.required<time::Instant>("now");
  return [=](LedgerState& s) {
    AutoJoinResult joined = auto_join_lesson(s, student, lesson, start, ends_at, permission, now);
    // Both the entries and the joined flag are printed, the flag as JSON after "= ".
    return with_result(std::move(joined.entries), json::to_string(joined.joined));
  };
}

StepRun read_record_lesson_decision(Fields& f) {
  auto student = f.required<std::string>("student");
  auto lesson = f.required<records::Lesson>("lesson");
  auto decision = f.required<std::string>("decision");
  auto start = f.optional<time::Instant>("start");
  auto ends_at = f.required<time::Instant>("ends_at");
  auto now = f.required<time::Instant>("now");
  return [=](LedgerState& s) {
    return entries_only(record_lesson_decision(s, student, lesson, decision, start, ends_at, now));
  };
}

StepRun read_record_decision(Fields& f) {
  auto student = f.required<std::string>("student");
  auto lesson = f.required<records::Lesson>("lesson");
  auto reason = f.required<std::string>("reason");
  auto from = f.required<time::Instant>("from");
  auto ends_at = f.required<time::Instant>("ends_at");
  auto now = f.required<time::Instant>("now");
  return [=](LedgerState& s) {
    return entries_only(record_decision(s, student, lesson, reason, from, ends_at, now));
  };
}

StepRun read_auto_join_enabled(Fields& f) {
  auto student = f.required<std::string>("student");
  auto class_id = f.required<std::string>("class_id");
  return [=](LedgerState& s) { return result_only(auto_join_enabled(s, student, class_id)); };
}

StepRun read_auto_join_setting(Fields& f) {
  auto student = f.required<std::string>("student");
  return [=](LedgerState& s) { return result_only(auto_join_setting(s, student)); };
}

StepRun read_collect_skipped_decisions(Fields& f) {
  auto student = f.required<std::string>("student");
  return [=](LedgerState& s) { return result_only(collect_skipped_decisions(s, student)); };
}

StepRun read_apply_lesson_settings(Fields& f) {
  auto student = f.required<std::string>("student");
  auto auto_join = f.or_default<std::map<std::string, bool>>("auto_join");
  // Here "signed_in" may be absent and passes nullopt; in store_lesson_settings it is required.
  auto signed_in = f.optional<bool>("signed_in");
  auto class_ids = f.or_default<std::vector<std::string>>("class_ids");
  return [=](LedgerState& s) {
    return entries_only(apply_lesson_settings(s, student, auto_join, signed_in, class_ids));
  };
}

StepRun read_refresh_lesson_settings(Fields& f) {
  auto account = f.required<std::string>("account");
  auto class_ids = f.or_default<std::vector<std::string>>("class_ids");
  return [=](LedgerState& s) { return entries_only(refresh_lesson_settings(s, account, class_ids)); };
}

StepRun read_store_lesson_settings(Fields& f) {
  auto student = f.required<std::string>("student");
  auto auto_join = f.or_default<std::map<std::string, bool>>("auto_join");
  auto signed_in = f.required<bool>("signed_in");
  auto class_ids = f.or_default<std::vector<std::string>>("class_ids");
  return [=](LedgerState& s) {
    return entries_only(store_lesson_settings(s, student, auto_join, signed_in, class_ids));
  };
}

// Not a lesson step: shows the runtime state at this point of the scenario.
StepRun read_runtime(Fields&) {
  // Prints the runtime state at this point as JSON, without changing anything.
  return [](LedgerState& s) { return result_only(s.runtime); };
}

// Ties a "step" name to the reader that decodes that step's arguments.
struct StepKind {
  std::string_view name;
  StepRun (*read)(Fields&);
};

// Searched linearly in read_step. The first entry with a given name is used, so names must not
// repeat. A new step needs both a reader and an entry here.
constexpr std::array kSteps = {
    StepKind{"take_facts", read_take_facts},
    StepKind{"record_lapse_fact", read_record_lapse_fact},
    StepKind{"close_open_lapses", read_close_open_lapses},
    StepKind{"take_lesson_decisions", read_take_lesson_decisions},
    StepKind{"remember_known_lesson", read_remember_known_lesson},
    StepKind{"switch_lesson", read_switch_lesson},
    StepKind{"end_participation", read_end_participation},
    StepKind{"confirm_current_lesson", read_confirm_current_lesson},
    StepKind{"end_lesson_by_teacher", read_end_lesson_by_teacher},
    StepKind{"current_lesson_summary", read_current_lesson_summary},
    StepKind{"apply_device_state_event", read_apply_device_state_event},
    StepKind{"begin_device_idle", read_begin_device_idle},
    StepKind{"end_device_idle", read_end_device_idle},
    StepKind{"record_protection_lapse", read_record_protection_lapse},
    StepKind{"update_lapse", read_update_lapse},
    StepKind{"close_on_service_stop", read_close_on_service_stop},
    StepKind{"restore_runtime_state", read_restore_runtime_state},
    StepKind{"apply_reconciliation", read_apply_reconciliation},
    StepKind{"auto_join_tick", read_auto_join_tick},
    StepKind{"end_due_lessons", read_end_due_lessons},
    StepKind{"drop_ended_known", read_drop_ended_known},
    StepKind{"auto_join_lesson", read_auto_join_lesson},
    StepKind{"record_lesson_decision", read_record_lesson_decision},
    StepKind{"record_decision", read_record_decision},
    StepKind{"auto_join_enabled", read_auto_join_enabled},
    StepKind{"auto_join_setting", read_auto_join_setting},
    StepKind{"collect_skipped_decisions", read_collect_skipped_decisions},
    StepKind{"apply_lesson_settings", read_apply_lesson_settings},
    StepKind{"refresh_lesson_settings", read_refresh_lesson_settings},
    StepKind{"store_lesson_settings", read_store_lesson_settings},
    StepKind{"runtime", read_runtime},
};

Result<ScenarioStep> read_step(const json::Value& value, std::size_t number) {
  // NUMBER counts from 1, so the first step reads "Schritt 1".
  const std::string position = "Schritt " + std::to_string(number);
  const json::Object* object = value.as_object();
  if (object == nullptr) return make_error(position + ": kein Objekt");
  const json::Value* name_value = value.find("step");
  const std::string* name = name_value ? name_value->as_string() : nullptr;
  // One message covers both a missing "step" and a "step" that is not text.
  if (name == nullptr) return make_error(position + ", Feld \"step\": fehlt oder ist kein Text");
  const auto kind =
      std::find_if(kSteps.begin(), kSteps.end(), [&](const StepKind& k) { return k.name == *name; });
  if (kind == kSteps.end()) return make_error(position + ": unbekannter Schritt \"" + *name + "\"");

  Fields fields(*object, position + " (" + *name + ")");
  // Marks "step" as read so finish does not call it unknown; it is already known to be text, so
  // this read cannot fail.
  fields.optional<std::string>("step");
  // The reader runs before finish, so both bad arguments and unknown members are caught before the
  // step is accepted.
  StepRun run = kind->read(fields);
  if (auto error = fields.finish()) return make_error(*error);
  return ScenarioStep{*name, std::move(run)};
}

void write_entry(std::string& out, const LedgerEntry& entry) {
  // An entry without an account is shown as "*".
  out += entry.account ? *entry.account : "*";
  out += ' ';
  out += json::to_string(entry.entry);
  out += '\n';
}

}  // namespace

Result<Scenario> read_scenario(std::string_view text) {
  Result<json::Value> document = json::parse(text);
  if (!document) return make_error("Szenario ist kein JSON: " + document.message());
  const json::Object* object = document->as_object();
  if (object == nullptr) return make_error("Szenario ist kein JSON-Objekt");

  // The empty context leaves top-level errors without a step prefix.
  Fields fields(*object, "");
  // "description" is allowed and read, but its value is ignored.
  fields.optional<std::string>("description");
  Scenario scenario;
  // A missing "saved" or "runtime" starts the replay from default state.
  scenario.saved = fields.or_default<records::Saved>("saved");
  scenario.runtime = fields.or_default<LessonRuntime>("runtime");
  // "steps" must be present and an array. Otherwise an empty array comes back, and finish reports
  // the error.
  const auto steps = fields.required<json::Array>("steps");
  if (auto error = fields.finish()) return make_error(*error);

  // The first step that does not read stops the whole read, and later steps are not looked at.
  for (std::size_t index = 0; index < steps.size(); ++index) {
    Result<ScenarioStep> step = read_step(steps[index], index + 1);
    if (!step) return make_error(step.message());
    scenario.steps.push_back(*std::move(step));
  }
  return scenario;
}

std::string replay_scenario(const Scenario& scenario) {
  // The state starts from copies of the scenario's saved and runtime data. The scenario stays
  // unchanged, so replaying it again from a fresh counting_random gives the same output.
  LedgerState state{scenario.saved, scenario.runtime, counting_random()};
  std::string out;
  for (std::size_t index = 0; index < scenario.steps.size(); ++index) {
    const ScenarioStep& step = scenario.steps[index];
    // Each step starts with a header such as "# 3 switch_lesson".
    out += "# " + std::to_string(index + 1) + " " + step.name + "\n";
    const StepOutcome outcome = step.run(state);
    for (const LedgerEntry& entry : outcome.entries) write_entry(out, entry);
    // Only steps that produce a result get an "= " line.
    if (outcome.result) out += "= " + *outcome.result + "\n";
  }
  // The final state follows the steps, as pretty-printed JSON.
  out += "# saved\n" + json::to_pretty_string(state.saved) + "\n";
  out += "# runtime\n" + json::to_pretty_string(state.runtime) + "\n";
  return out;
}

RandomFill counting_random() {
  // The counter sits behind a shared_ptr, so copies of the returned function share one sequence
  // instead of each starting again.
  auto count = std::make_shared<std::uint64_t>(0);
  return [count](std::span<std::uint8_t> out) {
    // Each call zeroes the buffer and writes the call count big-endian into its last bytes. For 16
    // bytes, the first call ends in 01 and the 256th ends in 01 00.
    std::uint64_t n = ++*count;
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    // The loop stops once the count runs out or the buffer is full. Higher bytes of the count that
    // do not fit are dropped.
    for (std::size_t i = out.size(); i > 0 && n != 0; --i, n >>= 8)
      out[i - 1] = static_cast<std::uint8_t>(n & 0xFF);
  };
}

}  // namespace vantoro::service
