/*
 * Reads and writes a LessonRef as JSON text through the shared JSON codec.
 */
#include "shared/records/lesson_ref.h"

namespace vantoro::records {

Result<LessonRef> read_lesson_ref(std::string_view text) { return json::from_text<LessonRef>(text); }

std::string write_lesson_ref(const LessonRef& ref) { return json::to_string(ref); }

}  // namespace vantoro::records
