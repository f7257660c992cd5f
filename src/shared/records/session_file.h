#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/json/json.h"
#include "shared/result.h"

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
  };
};
