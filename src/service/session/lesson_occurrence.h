#pragma once

#include <string>

#include "shared/json/value.h"
#include "shared/records/ledger_records.h"
#include "shared/time/instant.h"

namespace vantoro::service {

// One occurrence of a planned lesson of an account's plan.
struct LessonOccurrence {
  std::string class_id;
  // Always the planned form: the rule's id and the start as time text.
  records::Lesson lesson;
  // The teacher's profile, or null.
  json::Value profile;
  time::Instant start{};
  time::Instant end{};

  bool operator==(const LessonOccurrence&) const = default;
};

}  // namespace vantoro::service
