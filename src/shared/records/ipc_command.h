#pragma once

#include <array>
#include <cstddef>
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

// The pipe request: one IpcCommand per connection, as one line of JSON.
namespace vantoro::records {

namespace command {

struct StartAllowlistMode {
  std::vector<std::string> allowed_apps;
  std::uint32_t timer_seconds = 0;
  std::string lock_type;
  bool operator==(const StartAllowlistMode&) const = default;
};
struct StartBlocklistMode {
  std::vector<std::string> blocked_apps;
  std::uint32_t timer_seconds = 0;
  std::string lock_type;
  bool operator==(const StartBlocklistMode&) const = default;
};
struct EndSession : json::Unit {};
struct GetInstalledApps : json::Unit {};
struct StartWebsiteBlocking {
  std::string mode;
  std::vector<std::string> domains;
  bool operator==(const StartWebsiteBlocking&) const = default;
};
struct StopWebsiteBlocking : json::Unit {};
struct Ping : json::Unit {};
struct GetWebRules : json::Unit {};
struct GetSessionStatus : json::Unit {};
struct GetEnforcementState : json::Unit {};
struct Heartbeat : json::Unit {};
struct GetHealth : json::Unit {};
struct SetTelemetryContext {
  std::string device_token;
  std::string session_id;
  std::string supabase_url;
  std::string anon_key;
  bool operator==(const SetTelemetryContext&) const = default;
};
struct RegisterAccount {
  std::string access_token;
  std::optional<std::string> device_token;
  bool operator==(const RegisterAccount&) const = default;
};
struct LessonJoin {
  std::string student;
  std::string session_id;
  bool automatic = false;  // "auto"
  bool operator==(const LessonJoin&) const = default;
};
struct LessonJoinPlanned {
  std::string student;
  LessonRef lesson;
  bool operator==(const LessonJoinPlanned&) const = default;
};
struct LessonLeave : json::Unit {};
struct LessonDecision {
  std::string student;
  LessonRef lesson;
  std::string decision;
  std::string ends_at;
  bool retract = false;
  bool operator==(const LessonDecision&) const = default;
};
struct GetDecisions {
  std::string student;
  bool operator==(const GetDecisions&) const = default;
};
struct GetPlan {
  std::string student;
  bool refresh = false;
  bool operator==(const GetPlan&) const = default;
};
struct RefreshLesson : json::Unit {};
struct LessonSettings {
  std::string student;
  std::map<std::string, bool> auto_join;  // class id -> join automatically
  std::optional<bool> signed_in;
  bool operator==(const LessonSettings&) const = default;
};
struct ReprovisionBridge : json::Unit {};
struct SetAutostart {
  bool enabled = false;
  bool operator==(const SetAutostart&) const = default;
};
struct SetExtGatedBrowsers {
  std::vector<std::string> exes;
  bool operator==(const SetExtGatedBrowsers&) const = default;
};
struct DeferUpdate : json::Unit {};

}  // namespace command

// Alternatives in protocol order: the index of an alternative is the variant's index on the wire.
using IpcCommand =
    std::variant<command::StartAllowlistMode, command::StartBlocklistMode, command::EndSession,
                 command::GetInstalledApps, command::StartWebsiteBlocking, command::StopWebsiteBlocking,
                 command::Ping, command::GetWebRules, command::GetSessionStatus, command::GetEnforcementState,
                 command::Heartbeat, command::GetHealth, command::SetTelemetryContext,
                 command::RegisterAccount, command::LessonJoin, command::LessonJoinPlanned,
                 command::LessonLeave, command::LessonDecision, command::GetDecisions, command::GetPlan,
                 command::RefreshLesson, command::LessonSettings, command::ReprovisionBridge,
                 command::SetAutostart, command::SetExtGatedBrowsers, command::DeferUpdate>;

inline constexpr std::array<std::string_view, 26> kIpcCommandNames = {
    "StartAllowlistMode",
    "StartBlocklistMode",
    "EndSession",
    "GetInstalledApps",
    "StartWebsiteBlocking",
    "StopWebsiteBlocking",
    "Ping",
    "GetWebRules",
    "GetSessionStatus",
    "GetEnforcementState",
    "Heartbeat",
    "GetHealth",
    "SetTelemetryContext",
    "RegisterAccount",
    "LessonJoin",
    "LessonJoinPlanned",
    "LessonLeave",
    "LessonDecision",
    "GetDecisions",
    "GetPlan",
    "RefreshLesson",
    "LessonSettings",
    "ReprovisionBridge",
    "SetAutostart",
    "SetExtGatedBrowsers",
    "DeferUpdate",
};

// One request line (without its line end); only whitespace may follow the value.
Result<IpcCommand> read_ipc_command(std::string_view bytes);
// A variant name given as a JSON string, mapped to its index 0 to 25.
Result<std::size_t> read_ipc_command_tag(std::string_view text);
std::optional<std::size_t> ipc_command_variant_index(std::string_view name);
std::string_view ipc_command_name(const IpcCommand& command);

// Compact request line as the clients write it: every payload field in declared order, absent
// optional values as null, unit variants as their bare name.
std::string write_ipc_command(const IpcCommand& command);

// Payload readers, one per variant with data (object or array form).
Result<command::StartAllowlistMode> read_start_allowlist_mode(std::string_view text);
Result<command::StartBlocklistMode> read_start_blocklist_mode(std::string_view text);
Result<command::StartWebsiteBlocking> read_start_website_blocking(std::string_view text);
Result<command::SetTelemetryContext> read_set_telemetry_context(std::string_view text);
Result<command::RegisterAccount> read_register_account(std::string_view text);
Result<command::LessonJoin> read_lesson_join(std::string_view text);
Result<command::LessonJoinPlanned> read_lesson_join_planned(std::string_view text);
Result<command::LessonDecision> read_lesson_decision(std::string_view text);
Result<command::GetDecisions> read_get_decisions(std::string_view text);
Result<command::GetPlan> read_get_plan(std::string_view text);
Result<command::LessonSettings> read_lesson_settings(std::string_view text);
Result<command::SetAutostart> read_set_autostart(std::string_view text);
Result<command::SetExtGatedBrowsers> read_set_ext_gated_browsers(std::string_view text);

}  // namespace vantoro::records

namespace vantoro::json {

template <>
struct Enum<records::IpcCommand> {
  static constexpr const auto& names = records::kIpcCommandNames;
};

#define VANTORO_PAYLOAD(Type, ...)                                                       \
  template <>                                                                            \
  struct Record<records::command::Type> {                                                \
    using T = records::command::Type;                                                    \
    static constexpr std::string_view description = "struct variant IpcCommand::" #Type; \
    static constexpr auto fields = std::tuple{__VA_ARGS__};                              \
  };

VANTORO_PAYLOAD(StartAllowlistMode, field("allowed_apps", &T::allowed_apps),
                field("timer_seconds", &T::timer_seconds), field("lock_type", &T::lock_type))
VANTORO_PAYLOAD(StartBlocklistMode, field("blocked_apps", &T::blocked_apps),
                field("timer_seconds", &T::timer_seconds), field("lock_type", &T::lock_type))
VANTORO_PAYLOAD(StartWebsiteBlocking, field("mode", &T::mode), field("domains", &T::domains))
VANTORO_PAYLOAD(SetTelemetryContext, field("device_token", &T::device_token),
                field("session_id", &T::session_id), field("supabase_url", &T::supabase_url),
                field("anon_key", &T::anon_key))
VANTORO_PAYLOAD(RegisterAccount, field("access_token", &T::access_token),
                field("device_token", &T::device_token))
VANTORO_PAYLOAD(LessonJoin, field("student", &T::student), field("session_id", &T::session_id),
                field("auto", &T::automatic))
VANTORO_PAYLOAD(LessonJoinPlanned, field("student", &T::student), field("lesson", &T::lesson))
VANTORO_PAYLOAD(LessonDecision, field("student", &T::student), field("lesson", &T::lesson),
                field("decision", &T::decision), field("ends_at", &T::ends_at), field("retract", &T::retract))
VANTORO_PAYLOAD(GetDecisions, field("student", &T::student))
VANTORO_PAYLOAD(GetPlan, field("student", &T::student), field("refresh", &T::refresh))
VANTORO_PAYLOAD(LessonSettings, field("student", &T::student),
                field("auto_join", &T::auto_join, with_default), field("signed_in", &T::signed_in))
VANTORO_PAYLOAD(SetAutostart, field("enabled", &T::enabled))
VANTORO_PAYLOAD(SetExtGatedBrowsers, field("exes", &T::exes))

#undef VANTORO_PAYLOAD

}  // namespace vantoro::json
