/*
 * Reads the untagged ledger Lesson by first taking the input as a generic JSON value and then
 * matching it by its members. The planned form is tried before the ad-hoc form. When the reader
 * refuses unknown fields, a match also needs the object to hold exactly its form's members. A
 * failure reports one error through the reader.
 */
#include "shared/records/ledger_records.h"

namespace vantoro::json {

namespace {

constexpr std::string_view kLessonName = "Lesson";

// Returns null when the key is missing or its value is not a string.
const std::string* string_member(const Object& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : it->second.as_string();
}

}  // namespace

bool Codec<records::Lesson>::read(Reader& r, records::Lesson& out) {
  Value document;
  if (!read_value(r, document)) return false;
  std::string error;
  if (from_value(document, out, error)) {
    // Read strictly, the object holds exactly the members its form is written with.
    const std::size_t written = std::holds_alternative<records::ScheduledLesson>(out) ? 2 : 1;
    // Example: {"session_id":"s","x":1} matches the ad-hoc form, but under a strict reader its 2
    // members differ from 1, so it fails.
    if (!r.refuses_unknown_fields() || document.as_object()->size() == written) return true;
    error = no_untagged_match(kLessonName);
  }
  r.custom_error(std::move(error));
  return r.fix_position();
}

bool Codec<records::Lesson>::from_value(const Value& v, records::Lesson& out, std::string& error) {
  if (const Object* object = v.as_object()) {
    const std::string* schedule_id = string_member(*object, "schedule_id");
    const std::string* start = string_member(*object, "start");
    // Both must be strings; if session_id is also present, the object still reads as planned.
    if (schedule_id != nullptr && start != nullptr) {
      out = records::ScheduledLesson{*schedule_id, *start};
      return true;
    }
    if (const std::string* session_id = string_member(*object, "session_id")) {
      out = records::AdhocLesson{*session_id};
      return true;
    }
  }
  error = no_untagged_match(kLessonName);
  return false;
}

}  // namespace vantoro::json
