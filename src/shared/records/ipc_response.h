/*
 * Declares the records sent back over the pipe, and the json library mappings that give each its
 * wire form. IpcResponse is a variant of twelve reply kinds, and each kind's wire_name becomes its
 * tag. Pong is written as a bare string, the newtype kinds as {"Tag":value}, and the struct kinds
 * as {"Tag":{...}}. The Record specialisations list each struct's JSON keys in the order they are
 * written. LessonState, BrowserHealth and DetectedApp are payload records nested inside replies.
 * The description strings appear in the library's error messages.
 */
#pragma once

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
  // Written as null when absent rather than left out, because its field has no omit_when_absent
  // flag.
  std::optional<std::string> class_id;
  std::optional<std::string> starts_at;
  std::string ends_at;
  bool automatic = false;  // "auto": joined automatically
  // A generic JSON value; its object keys are written in byte order, so a round trip compares
  // equal even when the text's key order changes.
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

// A newtype reply wraps one value and is written as {"Success":"text"}; the bare string "Success"
// fails to read because the value is required.
struct Success : json::Newtype<std::string> {
  static constexpr std::string_view wire_name = "Success";
};
struct Error : json::Newtype<std::string> {
  static constexpr std::string_view wire_name = "Error";
};
// Written as {"AppList":[...]}; an empty list gives [].
struct AppList : json::Newtype<std::vector<DetectedApp>> {
  static constexpr std::string_view wire_name = "AppList";
};
// A unit reply, written as the bare string "Pong"; reading also accepts {"Pong":null}.
struct Pong : json::Unit {
  static constexpr std::string_view wire_name = "Pong";
};
struct WebRules {
  static constexpr std::string_view wire_name = "WebRules";
  bool active = false;
  std::string mode;
  std::vector<std::string> domains;
  bool operator==(const WebRules&) const = default;
};
struct SessionStatus {
  static constexpr std::string_view wire_name = "SessionStatus";
  bool active = false;
  // Unsigned 32-bit; the full range up to 4294967295 round-trips as a plain JSON integer.
  std::uint32_t timer_remaining = 0;
  bool was_restarted = false;
  bool operator==(const SessionStatus&) const = default;
};
struct EnforcementState {
  static constexpr std::string_view wire_name = "EnforcementState";
  bool active = false;
  std::string mode;
  std::vector<std::string> app_list;
  bool web_blocking = false;
  std::uint32_t timer_remaining = 0;
  // Written as null when there is none; when present, it carries every LessonState member, nulls
  // included.
  std::optional<LessonState> lesson;
  bool operator==(const EnforcementState&) const = default;
};
struct Health {
  static constexpr std::string_view wire_name = "Health";
  std::string extension;
  std::vector<BrowserHealth> browsers;
  bool operator==(const Health&) const = default;
};
struct Account {
  static constexpr std::string_view wire_name = "Account";
  bool registered = false;
  bool same_token = false;
  bool operator==(const Account&) const = default;
};
struct Plan {
  static constexpr std::string_view wire_name = "Plan";
  // Both members are written as null when absent, and a present snapshot may be any JSON value.
  std::optional<json::Value> snapshot;
  std::optional<std::string> error;
  bool operator==(const Plan&) const = default;
};
struct Decisions {
  static constexpr std::string_view wire_name = "Decisions";
  // std::map keeps the keys in byte order, so "B" is written before "a" and "b"; an empty map is
  // written as {}.
  std::map<std::string, bool> auto_join;
  std::vector<LessonRef> skipped;
  bool operator==(const Decisions&) const = default;
};
struct Lesson {
  static constexpr std::string_view wire_name = "Lesson";
  // Any JSON value, written with its object keys sorted at every depth.
  json::Value profile;
  bool operator==(const Lesson&) const = default;
};

}  // namespace response

using IpcResponse =
    std::variant<response::Success, response::Error, response::AppList, response::Pong, response::WebRules,
                 response::SessionStatus, response::EnforcementState, response::Health, response::Account,
                 response::Plan, response::Decisions, response::Lesson>;

}  // namespace vantoro::records

namespace vantoro::json {

// The key order here is the order written; the member automatic is written under the key "auto".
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
  // Only icon_source is left out when absent, and reading also accepts it as null; the array form
  // still needs all three elements.
  static constexpr auto fields = std::tuple{field("exe", &T::exe), field("name", &T::name),
                                            field("icon_source", &T::icon_source, omit_when_absent)};
};

template <>
struct Record<records::response::WebRules> {
  using T = records::response::WebRules;
  // This text appears in error messages, such as "expected struct variant IpcResponse::Lesson with
  // 1 element", so changing it changes what readers report.
  static constexpr std::string_view description = "struct variant IpcResponse::WebRules";
  static constexpr auto fields = std::tuple{
      field("active", &T::active),
      field("mode", &T::mode),
      field("domains", &T::domains),
  };
};
template <>
struct Record<records::response::SessionStatus> {
  using T = records::response::SessionStatus;
  static constexpr std::string_view description = "struct variant IpcResponse::SessionStatus";
  static constexpr auto fields = std::tuple{
      field("active", &T::active),
      field("timer_remaining", &T::timer_remaining),
      field("was_restarted", &T::was_restarted),
  };
};
template <>
struct Record<records::response::EnforcementState> {
  using T = records::response::EnforcementState;
  static constexpr std::string_view description = "struct variant IpcResponse::EnforcementState";
  static constexpr auto fields = std::tuple{
      field("active", &T::active),
      field("mode", &T::mode),
      field("app_list", &T::app_list),
      field("web_blocking", &T::web_blocking),
      field("timer_remaining", &T::timer_remaining),
      field("lesson", &T::lesson),
  };
};
template <>
struct Record<records::response::Health> {
  using T = records::response::Health;
  static constexpr std::string_view description = "struct variant IpcResponse::Health";
  static constexpr auto fields = std::tuple{
      field("extension", &T::extension),
      field("browsers", &T::browsers),
  };
};
template <>
struct Record<records::response::Account> {
  using T = records::response::Account;
  static constexpr std::string_view description = "struct variant IpcResponse::Account";
  static constexpr auto fields = std::tuple{
      field("registered", &T::registered),
      field("same_token", &T::same_token),
  };
};
template <>
struct Record<records::response::Plan> {
  using T = records::response::Plan;
  static constexpr std::string_view description = "struct variant IpcResponse::Plan";
  static constexpr auto fields = std::tuple{
      field("snapshot", &T::snapshot),
      field("error", &T::error),
  };
};
template <>
struct Record<records::response::Decisions> {
  using T = records::response::Decisions;
  static constexpr std::string_view description = "struct variant IpcResponse::Decisions";
  static constexpr auto fields = std::tuple{
      field("auto_join", &T::auto_join),
      field("skipped", &T::skipped),
  };
};
template <>
struct Record<records::response::Lesson> {
  using T = records::response::Lesson;
  static constexpr std::string_view description = "struct variant IpcResponse::Lesson";
  static constexpr auto fields = std::tuple{
      field("profile", &T::profile),
  };
};

}  // namespace vantoro::json
