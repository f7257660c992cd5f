#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shared/json/json.h"
#include "shared/result.h"

namespace vantoro::records {

// One occurrence of a lesson: a planned lesson by its weekly rule and start, an ad-hoc lesson by
// the teacher's live session. The reader accepts any combination, all three absent included.
struct LessonRef {
  std::optional<std::string> schedule_id;
  std::optional<std::string> scheduled_start_at;
  std::optional<std::string> session_id;

  bool operator==(const LessonRef&) const = default;
};

}  // namespace vantoro::records

template <>
struct vantoro::json::Record<vantoro::records::LessonRef> {
  using T = vantoro::records::LessonRef;
  static constexpr std::string_view description = "struct LessonRef";
  static constexpr auto fields = std::tuple{
      field("schedule_id", &T::schedule_id),
      field("scheduled_start_at", &T::scheduled_start_at),
      field("session_id", &T::session_id),
  };
};
