#pragma once

#include <string>
#include <string_view>

#include "shared/records/plan.h"

namespace vantoro::testing {

// A plan whose weekly lesson runs now, from 10 minutes ago to 30 minutes ahead (in UTC, or in a zone 12 hours
// off around midnight UTC), in class "class-1" by rule "rule-1" with the teacher's profile "p".
struct RunningLesson {
  records::StudentSnapshot plan;
  // The lesson's start as the plan's lessons name it (three fraction digits and "Z").
  std::string scheduled_start;

  // The LessonRef of the lesson as a pipe request carries it.
  std::string reference() const;
  // The text of plans.json holding the plan as ACCOUNT's.
  std::string plan_cache(std::string_view account) const;
};

RunningLesson lesson_running_now();

}  // namespace vantoro::testing
