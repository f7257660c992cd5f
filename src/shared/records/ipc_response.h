#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/json/json.h"
#include "shared/records/lesson_ref.h"
#include "shared/result.h"

// The pipe reply: exactly one IpcResponse per request that could be read, as one compact line.
namespace vantoro::records {

// The current lesson as the desktop application shows it.
struct LessonState {
  std::string student;
  LessonRef lesson;
  std::optional<std::string> class_id;
  std::optional<std::string> starts_at;
  std::string ends_at;
  bool automatic = false;  // "auto": joined automatically
  json::Value profile;     // the lesson's focus profile
  bool operator==(const LessonState&) const = default;
};

// One browser's protection status, as the browser status list reports it.
struct BrowserHealth {
  std::string exe;
  std::string status;
  bool operator==(const BrowserHealth&) const = default;
};

// One installed application that a focus profile can list.
struct DetectedApp {
  std::string exe;
  std::string name;
  std::optional<std::string> icon_source;  // left out when absent
  bool operator==(const DetectedApp&) const = default;
};

namespace response {

struct Success : json::Newtype<std::string> {};
struct Error : json::Newtype<std::string> {};
struct AppList : json::Newtype<std::vector<DetectedApp>> {};
struct Pong : json::Unit {};
struct WebRules {
  bool active = false;
  std::string mode;
  std::vector<std::string> domains;
  bool operator==(const WebRules&) const = default;
};
struct SessionStatus {
  bool active = false;
  std::uint32_t timer_remaining = 0;
  bool was_restarted = false;
  bool operator==(const SessionStatus&) const = default;
};
struct EnforcementState {
  bool active = false;
  std::string mode;
  std::vector<std::string> app_list;
  bool web_blocking = false;
  std::uint32_t timer_remaining = 0;
  std::optional<LessonState> lesson;
  bool operator==(const EnforcementState&) const = default;
};
struct Health {
  std::string extension;
  std::vector<BrowserHealth> browsers;
  bool operator==(const Health&) const = default;
};
struct Account {
  bool registered = false;
  bool same_token = false;
  bool operator==(const Account&) const = default;
};
struct Plan {
  std::optional<json::Value> snapshot;
  std::optional<std::string> error;
  bool operator==(const Plan&) const = default;
};
struct Decisions {
  std::map<std::string, bool> auto_join;
  std::vector<LessonRef> skipped;
  bool operator==(const Decisions&) const = default;
};
struct Lesson {
  json::Value profile;
  bool operator==(const Lesson&) const = default;
};

}  // namespace response

using IpcResponse =
    std::variant<response::Success, response::Error, response::AppList, response::Pong, response::WebRules,
                 response::SessionStatus, response::EnforcementState, response::Health, response::Account,
                 response::Plan, response::Decisions, response::Lesson>;

inline constexpr std::array<std::string_view, 12> kIpcResponseNames = {
    "Success",          "Error",  "AppList", "Pong", "WebRules",  "SessionStatus",
    "EnforcementState", "Health", "Account", "Plan", "Decisions", "Lesson",
};

// Compact JSON without line end. Writing cannot fail for these records: every value has a JSON form.
std::string write_ipc_response(const IpcResponse& response);
std::string write_lesson_state(const LessonState& state);
std::string write_browser_health(const BrowserHealth& health);
std::string write_detected_app(const DetectedApp& app);

// Reply readers of the clients (object or array payloads, unknown keys skipped).
Result<IpcResponse> read_ipc_response(std::string_view bytes);
Result<LessonState> read_lesson_state(std::string_view text);
Result<BrowserHealth> read_browser_health(std::string_view text);
Result<DetectedApp> read_detected_app(std::string_view text);

}  // namespace vantoro::records

namespace vantoro::json {

template <>
struct Enum<records::IpcResponse> {
  static constexpr const auto& names = records::kIpcResponseNames;
};

template <>
struct Record<records::LessonState> {
  using T = records::LessonState;
  static constexpr std::string_view description = "struct LessonState";
  static constexpr auto fields = std::tuple{
      field("student", &T::student),     field("lesson", &T::lesson),   field("class_id", &T::class_id),
      field("starts_at", &T::starts_at), field("ends_at", &T::ends_at), field("auto", &T::automatic),
      field("profile", &T::profile),
  };
};
template <>
struct Record<records::BrowserHealth> {
  using T = records::BrowserHealth;
  static constexpr std::string_view description = "struct BrowserHealth";
  static constexpr auto fields = std::tuple{field("exe", &T::exe), field("status", &T::status)};
};
template <>
struct Record<records::DetectedApp> {
  using T = records::DetectedApp;
  static constexpr std::string_view description = "struct DetectedApp";
  static constexpr auto fields = std::tuple{field("exe", &T::exe), field("name", &T::name),
                                            field("icon_source", &T::icon_source, omit_when_absent)};
};

#define VANTORO_REPLY_PAYLOAD(Type, ...)                                                  \
  template <>                                                                             \
  struct Record<records::response::Type> {                                                \
    using T = records::response::Type;                                                    \
    static constexpr std::string_view description = "struct variant IpcResponse::" #Type; \
    static constexpr auto fields = std::tuple{__VA_ARGS__};                               \
  };

VANTORO_REPLY_PAYLOAD(WebRules, field("active", &T::active), field("mode", &T::mode),
                      field("domains", &T::domains))
VANTORO_REPLY_PAYLOAD(SessionStatus, field("active", &T::active),
                      field("timer_remaining", &T::timer_remaining),
                      field("was_restarted", &T::was_restarted))
VANTORO_REPLY_PAYLOAD(EnforcementState, field("active", &T::active), field("mode", &T::mode),
                      field("app_list", &T::app_list), field("web_blocking", &T::web_blocking),
                      field("timer_remaining", &T::timer_remaining), field("lesson", &T::lesson))
VANTORO_REPLY_PAYLOAD(Health, field("extension", &T::extension), field("browsers", &T::browsers))
VANTORO_REPLY_PAYLOAD(Account, field("registered", &T::registered), field("same_token", &T::same_token))
VANTORO_REPLY_PAYLOAD(Plan, field("snapshot", &T::snapshot), field("error", &T::error))
VANTORO_REPLY_PAYLOAD(Decisions, field("auto_join", &T::auto_join), field("skipped", &T::skipped))
VANTORO_REPLY_PAYLOAD(Lesson, field("profile", &T::profile))

#undef VANTORO_REPLY_PAYLOAD

}  // namespace vantoro::json
