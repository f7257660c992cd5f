#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/json/json.h"
#include "shared/records/time_codec.h"
#include "shared/result.h"
#include "shared/time/instant.h"

namespace vantoro::records {

// The lesson a persisted session carries. starts_at is kept as the text it was given.
struct LessonInfo {
  std::optional<std::string> class_id;
  std::optional<std::string> session_id;
  std::optional<std::string> starts_at;
  // The lesson's focus profile as a JSON document, null included; not interpreted here.
  json::Value profile;

  bool operator==(const LessonInfo&) const = default;
};

// The student's own frozen session while a lesson runs over it: its rules and its end, back in force when the
// lesson is over.
struct FrozenUnderLesson {
  std::string mode;
  std::vector<std::string> app_list;
  bool website_blocking_active = false;
  std::string web_mode;
  std::vector<std::string> web_domains;
  std::uint64_t ends_at_unix = 0;
  std::optional<time::Instant> ends_at_trusted;

  bool operator==(const FrozenUnderLesson&) const = default;
};

// What every written session.json gives as its source; the restore ignores it.
inline constexpr std::string_view kPersistedSessionSource = "unknown";

// The running enforcement session as session.json keeps it across restarts.
struct PersistedSession {
  std::string source{kPersistedSessionSource};
  std::string mode;
  std::vector<std::string> app_list;
  bool website_blocking_active = false;
  std::string web_mode;
  std::vector<std::string> web_domains;
  std::string lock_type;
  std::uint64_t ends_at_unix = 0;
  std::optional<LessonInfo> lesson;
  // The end on the service's clock, when that clock followed the backend's as the end was set: a restart
  // judges the time left by it rather than by a wall clock that may have been moved since.
  std::optional<time::Instant> ends_at_trusted;
  std::optional<FrozenUnderLesson> frozen_under_lesson;

  bool operator==(const PersistedSession&) const = default;
};

// The text of session.json: pretty-printed with two-space indentation, no final line feed.
std::string write_persisted_session(const PersistedSession& session);

}  // namespace vantoro::records

template <>
struct vantoro::json::Record<vantoro::records::LessonInfo> {
  using T = vantoro::records::LessonInfo;
  static constexpr std::string_view description = "struct LessonInfo";
  static constexpr auto fields = std::tuple{
      field("class_id", &T::class_id),
      field("session_id", &T::session_id),
      field("starts_at", &T::starts_at),
      field("profile", &T::profile),
  };
};

template <>
struct vantoro::json::Record<vantoro::records::FrozenUnderLesson> {
  using T = vantoro::records::FrozenUnderLesson;
  static constexpr std::string_view description = "struct FrozenUnderLesson";
  static constexpr auto fields = std::tuple{
      field("mode", &T::mode),
      field("app_list", &T::app_list),
      field("website_blocking_active", &T::website_blocking_active),
      field("web_mode", &T::web_mode),
      field("web_domains", &T::web_domains),
      field("ends_at_unix", &T::ends_at_unix),
      field("ends_at_trusted", &T::ends_at_trusted, json::with_default | json::omit_when_absent),
  };
};

template <>
struct vantoro::json::Record<vantoro::records::PersistedSession> {
  using T = vantoro::records::PersistedSession;
  static constexpr std::string_view description = "struct PersistedSession";
  static constexpr auto fields = std::tuple{
      field("source", &T::source),
      field("mode", &T::mode),
      field("app_list", &T::app_list),
      field("website_blocking_active", &T::website_blocking_active),
      field("web_mode", &T::web_mode),
      field("web_domains", &T::web_domains),
      field("lock_type", &T::lock_type),
      field("ends_at_unix", &T::ends_at_unix),
      // May be left off at the end of the array form too.
      field("lesson", &T::lesson, json::with_default),
      // Added later: left out when absent, so files without them read as before.
      field("ends_at_trusted", &T::ends_at_trusted, json::with_default | json::omit_when_absent),
      field("frozen_under_lesson", &T::frozen_under_lesson, json::with_default | json::omit_when_absent),
  };
};
