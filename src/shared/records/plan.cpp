/*
 * Thin wrappers that read and write plan records through the JSON codec, either from text or from
 * an already parsed Value. Each returns the codec's Result unchanged, so any error messages come
 * straight from the codec.
 */
#include "shared/records/plan.h"

namespace vantoro::records {

Result<StudentSnapshot> read_student_snapshot(std::string_view text) {
  return json::from_text<StudentSnapshot>(text);
}

Result<StudentSnapshot> student_snapshot_from_value(const json::Value& value) {
  return json::from_value<StudentSnapshot>(value);
}

std::string write_student_snapshot(const StudentSnapshot& snapshot) { return json::to_string(snapshot); }

json::Value serialize_snapshot(const StudentSnapshot& snapshot) { return json::to_value(snapshot); }

Result<Class> class_from_value(const json::Value& value) { return json::from_value<Class>(value); }

Result<Rule> rule_from_value(const json::Value& value) { return json::from_value<Rule>(value); }

Result<Pause> pause_from_value(const json::Value& value) { return json::from_value<Pause>(value); }

}  // namespace vantoro::records
