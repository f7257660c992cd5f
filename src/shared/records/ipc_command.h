/*
 * Declares every request a client can send over the pipe as a payload struct in namespace command,
 * gathers them into the IpcCommand variant, and registers each payload's JSON fields. Payload-free
 * commands derive from json::Unit and are written as their bare wire_name. The others are written
 * as an object keyed by wire_name whose value holds the fields in declared order. The Record
 * specializations fix the key names and their order, which is also the element order of the
 * positional array form the reader accepts. The free functions convert between variant names and
 * indices without reading a payload.
 */
#pragma once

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

// timer_seconds is a u32, so the reader refuses values above 4294967295, negatives, and
// floating-point literals. lock_type is a free string; the tests use timer, text and frozen.
struct StartAllowlistMode {
  static constexpr std::string_view wire_name = "StartAllowlistMode";
  std::vector<std::string> allowed_apps;
  std::uint32_t timer_seconds = 0;
  std::string lock_type;
  bool operator==(const StartAllowlistMode&) const = default;
};
// Same shape as StartAllowlistMode with the app list named blocked_apps; the array form is apps,
// seconds, lock_type.
struct StartBlocklistMode {
  static constexpr std::string_view wire_name = "StartBlocklistMode";
  std::vector<std::string> blocked_apps;
  std::uint32_t timer_seconds = 0;
  std::string lock_type;
  bool operator==(const StartBlocklistMode&) const = default;
};
// Unit commands carry no fields and are written as their bare wire name.
struct EndSession : json::Unit {
  static constexpr std::string_view wire_name = "EndSession";
};
struct GetInstalledApps : json::Unit {
  static constexpr std::string_view wire_name = "GetInstalledApps";
};
// mode is a free string, set to blocklist or allowlist in the tests. Both fields are required.
struct StartWebsiteBlocking {
  static constexpr std::string_view wire_name = "StartWebsiteBlocking";
  std::string mode;
  std::vector<std::string> domains;
  bool operator==(const StartWebsiteBlocking&) const = default;
};
struct StopWebsiteBlocking : json::Unit {
  static constexpr std::string_view wire_name = "StopWebsiteBlocking";
};
// A unit command reads from its bare name or from an object whose value is null. An empty object
// as the value is refused.
struct Ping : json::Unit {
  static constexpr std::string_view wire_name = "Ping";
};
struct GetWebRules : json::Unit {
  static constexpr std::string_view wire_name = "GetWebRules";
};
struct GetSessionStatus : json::Unit {
  static constexpr std::string_view wire_name = "GetSessionStatus";
};
struct GetEnforcementState : json::Unit {
  static constexpr std::string_view wire_name = "GetEnforcementState";
};
struct Heartbeat : json::Unit {
  static constexpr std::string_view wire_name = "Heartbeat";
};
struct GetHealth : json::Unit {
  static constexpr std::string_view wire_name = "GetHealth";
};
// Holds the same four strings, in the same order, as records::TelemetryContext. All are required,
// and none may be null.
struct SetTelemetryContext {
  static constexpr std::string_view wire_name = "SetTelemetryContext";
  std::string device_token;
  std::string session_id;
  std::string supabase_url;
  std::string anon_key;
  bool operator==(const SetTelemetryContext&) const = default;
};
// device_token may be missing or null in the object form and then reads as nullopt. The array form
// still needs both elements.
struct RegisterAccount {
  static constexpr std::string_view wire_name = "RegisterAccount";
  std::string access_token;
  std::optional<std::string> device_token;
  bool operator==(const RegisterAccount&) const = default;
};
// All three fields are required, and the flag travels under the key auto.
struct LessonJoin {
  static constexpr std::string_view wire_name = "LessonJoin";
  std::string student;
  std::string session_id;
  bool automatic = false;  // "auto"
  bool operator==(const LessonJoin&) const = default;
};
// lesson reads either as an object or as a positional array.
struct LessonJoinPlanned {
  static constexpr std::string_view wire_name = "LessonJoinPlanned";
  std::string student;
  LessonRef lesson;
  bool operator==(const LessonJoinPlanned&) const = default;
};
struct LessonLeave : json::Unit {
  static constexpr std::string_view wire_name = "LessonLeave";
};
// All five fields are required. A LessonRef whose members are all empty is written as an object of
// three nulls.
struct LessonDecision {
  static constexpr std::string_view wire_name = "LessonDecision";
  std::string student;
  LessonRef lesson;
  std::string decision;
  std::string ends_at;
  bool retract = false;
  bool operator==(const LessonDecision&) const = default;
};
// The array form has exactly one element; a second one is reported as trailing characters.
struct GetDecisions {
  static constexpr std::string_view wire_name = "GetDecisions";
  std::string student;
  bool operator==(const GetDecisions&) const = default;
};
// refresh has no default, so it must be present in both forms.
struct GetPlan {
  static constexpr std::string_view wire_name = "GetPlan";
  std::string student;
  bool refresh = false;
  bool operator==(const GetPlan&) const = default;
};
struct RefreshLesson : json::Unit {
  static constexpr std::string_view wire_name = "RefreshLesson";
};
// Only auto_join may be left out of the object form. In the array form all three elements must be
// present.
struct LessonSettings {
  static constexpr std::string_view wire_name = "LessonSettings";
  std::string student;
  std::map<std::string, bool> auto_join;  // class id -> join automatically
  // A missing or null value reads as nullopt.
  std::optional<bool> signed_in;
  bool operator==(const LessonSettings&) const = default;
};
struct ReprovisionBridge : json::Unit {
  static constexpr std::string_view wire_name = "ReprovisionBridge";
};
// enabled is required; the array form is a one-element list.
struct SetAutostart {
  static constexpr std::string_view wire_name = "SetAutostart";
  bool enabled = false;
  bool operator==(const SetAutostart&) const = default;
};
// An empty list is accepted.
struct SetExtGatedBrowsers {
  static constexpr std::string_view wire_name = "SetExtGatedBrowsers";
  std::vector<std::string> exes;
  bool operator==(const SetExtGatedBrowsers&) const = default;
};
struct DeferUpdate : json::Unit {
  static constexpr std::string_view wire_name = "DeferUpdate";
};

}  // namespace command

// Alternatives in protocol order: the index of an alternative is the variant's index on the wire.
// json::to_string gives the line as the clients write it: every payload field in declared order,
// absent optional values as null, unit variants as their bare name.
using IpcCommand =
    std::variant<command::StartAllowlistMode, command::StartBlocklistMode, command::EndSession,
                 command::GetInstalledApps, command::StartWebsiteBlocking, command::StopWebsiteBlocking,
                 command::Ping, command::GetWebRules, command::GetSessionStatus, command::GetEnforcementState,
                 command::Heartbeat, command::GetHealth, command::SetTelemetryContext,
                 command::RegisterAccount, command::LessonJoin, command::LessonJoinPlanned,
                 command::LessonLeave, command::LessonDecision, command::GetDecisions, command::GetPlan,
                 command::RefreshLesson, command::LessonSettings, command::ReprovisionBridge,
                 command::SetAutostart, command::SetExtGatedBrowsers, command::DeferUpdate>;

// A variant name given as a JSON string, mapped to its index.
Result<std::size_t> read_ipc_command_tag(std::string_view text);
// Takes a bare name, not JSON text. The match is case-sensitive, and an unknown name gives
// nullopt.
std::optional<std::size_t> ipc_command_variant_index(std::string_view name);
// The returned view refers to the codec's name table, not to the command, so it stays valid after
// the command is gone.
std::string_view ipc_command_name(const IpcCommand& command);

}  // namespace vantoro::records

namespace vantoro::json {

template <>
struct Record<records::command::StartAllowlistMode> {
  using T = records::command::StartAllowlistMode;
  // The description appears in refusal messages, as in expected struct variant
  // IpcCommand::StartAllowlistMode with 3 elements.
  static constexpr std::string_view description = "struct variant IpcCommand::StartAllowlistMode";
  // The tuple order is both the written key order and the element order of the array form.
  static constexpr auto fields = std::tuple{
      field("allowed_apps", &T::allowed_apps),
      field("timer_seconds", &T::timer_seconds),
      field("lock_type", &T::lock_type),
  };
};
template <>
struct Record<records::command::StartBlocklistMode> {
  using T = records::command::StartBlocklistMode;
  static constexpr std::string_view description = "struct variant IpcCommand::StartBlocklistMode";
  static constexpr auto fields = std::tuple{
      field("blocked_apps", &T::blocked_apps),
      field("timer_seconds", &T::timer_seconds),
      field("lock_type", &T::lock_type),
  };
};
template <>
struct Record<records::command::StartWebsiteBlocking> {
  using T = records::command::StartWebsiteBlocking;
  static constexpr std::string_view description = "struct variant IpcCommand::StartWebsiteBlocking";
  static constexpr auto fields = std::tuple{
      field("mode", &T::mode),
      field("domains", &T::domains),
  };
};
template <>
struct Record<records::command::SetTelemetryContext> {
  using T = records::command::SetTelemetryContext;
  static constexpr std::string_view description = "struct variant IpcCommand::SetTelemetryContext";
  static constexpr auto fields = std::tuple{
      field("device_token", &T::device_token),
      field("session_id", &T::session_id),
      field("supabase_url", &T::supabase_url),
      field("anon_key", &T::anon_key),
  };
};
template <>
struct Record<records::command::RegisterAccount> {
  using T = records::command::RegisterAccount;
  static constexpr std::string_view description = "struct variant IpcCommand::RegisterAccount";
  static constexpr auto fields = std::tuple{
      field("access_token", &T::access_token),
      field("device_token", &T::device_token),
  };
};
template <>
struct Record<records::command::LessonJoin> {
  using T = records::command::LessonJoin;
  static constexpr std::string_view description = "struct variant IpcCommand::LessonJoin";
  // The member automatic is read and written under the key auto.
  static constexpr auto fields = std::tuple{
      field("student", &T::student),
      field("session_id", &T::session_id),
      field("auto", &T::automatic),
  };
};
template <>
struct Record<records::command::LessonJoinPlanned> {
  using T = records::command::LessonJoinPlanned;
  static constexpr std::string_view description = "struct variant IpcCommand::LessonJoinPlanned";
  static constexpr auto fields = std::tuple{
      field("student", &T::student),
      field("lesson", &T::lesson),
  };
};
template <>
struct Record<records::command::LessonDecision> {
  using T = records::command::LessonDecision;
  static constexpr std::string_view description = "struct variant IpcCommand::LessonDecision";
  static constexpr auto fields = std::tuple{
      field("student", &T::student), field("lesson", &T::lesson),   field("decision", &T::decision),
      field("ends_at", &T::ends_at), field("retract", &T::retract),
  };
};
template <>
struct Record<records::command::GetDecisions> {
  using T = records::command::GetDecisions;
  static constexpr std::string_view description = "struct variant IpcCommand::GetDecisions";
  static constexpr auto fields = std::tuple{
      field("student", &T::student),
  };
};
template <>
struct Record<records::command::GetPlan> {
  using T = records::command::GetPlan;
  static constexpr std::string_view description = "struct variant IpcCommand::GetPlan";
  static constexpr auto fields = std::tuple{
      field("student", &T::student),
      field("refresh", &T::refresh),
  };
};
template <>
struct Record<records::command::LessonSettings> {
  using T = records::command::LessonSettings;
  static constexpr std::string_view description = "struct variant IpcCommand::LessonSettings";
  // with_default lets the object form omit auto_join, which leaves an empty map. signed_in needs
  // no mark, since a missing optional reads as nullopt.
  static constexpr auto fields = std::tuple{
      field("student", &T::student),
      field("auto_join", &T::auto_join, with_default),
      field("signed_in", &T::signed_in),
  };
};
template <>
struct Record<records::command::SetAutostart> {
  using T = records::command::SetAutostart;
  static constexpr std::string_view description = "struct variant IpcCommand::SetAutostart";
  static constexpr auto fields = std::tuple{
      field("enabled", &T::enabled),
  };
};
template <>
struct Record<records::command::SetExtGatedBrowsers> {
  using T = records::command::SetExtGatedBrowsers;
  static constexpr std::string_view description = "struct variant IpcCommand::SetExtGatedBrowsers";
  static constexpr auto fields = std::tuple{
      field("exes", &T::exes),
  };
};

}  // namespace vantoro::json
