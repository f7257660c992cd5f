/*
 * Declares the argument records of the lesson and account commands, the camelCase keys the page
 * sends for each, and the small record the desktop returns for a device-account registration. Each
 * argument record is the request record itself, so a body can build the request directly from the
 * arguments it read. The Arguments specializations fix the key names and the reading order. The
 * JSON Record at the end names the fields of AccountRegistration as the page reads them.
 */
#pragma once

#include "desktop/commands/arguments.h"
#include "desktop/commands/registry.h"
#include "shared/records/ipc_command.h"

// The lesson and account commands: thin relays that send one request, accept exactly one reply variant and
// hand on what the page reads of it. None of them prints a line: requests carry access tokens.
namespace vantoro::desktop::commands {

// Deriving adds no members, so each argument record holds exactly its request's fields and can be
// handed on as that request.
struct GetPlanArgs : records::command::GetPlan {};
struct RegisterDeviceAccountArgs : records::command::RegisterAccount {};
struct GetDecisionsArgs : records::command::GetDecisions {};
struct LessonSettingsArgs : records::command::LessonSettings {};
struct LessonJoinPlannedArgs : records::command::LessonJoinPlanned {};
struct LessonDecisionArgs : records::command::LessonDecision {};
struct LessonJoinArgs : records::command::LessonJoin {};

template <>
struct Arguments<GetPlanArgs> {
  using T = GetPlanArgs;
  // The order matters for errors: the first key that is missing or fails to read is the one the
  // message names.
  static constexpr auto keys =
      std::tuple{json::field("student", &T::student), json::field("refresh", &T::refresh)};
};
template <>
struct Arguments<RegisterDeviceAccountArgs> {
  using T = RegisterDeviceAccountArgs;
  // The page must send accessToken and deviceToken; they fill access_token and device_token.
  static constexpr auto keys =
      std::tuple{json::field("accessToken", &T::access_token), json::field("deviceToken", &T::device_token)};
};
template <>
struct Arguments<GetDecisionsArgs> {
  using T = GetDecisionsArgs;
  static constexpr auto keys = std::tuple{json::field("student", &T::student)};
};
template <>
struct Arguments<LessonSettingsArgs> {
  using T = LessonSettingsArgs;
  // The key signedIn fills signed_in, and autoJoin fills auto_join.
  static constexpr auto keys =
      std::tuple{json::field("student", &T::student), json::field("autoJoin", &T::auto_join),
                 json::field("signedIn", &T::signed_in)};
};
template <>
struct Arguments<LessonJoinPlannedArgs> {
  using T = LessonJoinPlannedArgs;
  static constexpr auto keys =
      std::tuple{json::field("student", &T::student), json::field("lesson", &T::lesson)};
};
template <>
struct Arguments<LessonDecisionArgs> {
  using T = LessonDecisionArgs;
  // There are five keys. Whether a key may be left out depends only on whether its member is a
  // std::optional.
  static constexpr auto keys =
      std::tuple{json::field("student", &T::student), json::field("lesson", &T::lesson),
                 json::field("decision", &T::decision), json::field("endsAt", &T::ends_at),
                 json::field("retract", &T::retract)};
};
template <>
struct Arguments<LessonJoinArgs> {
  using T = LessonJoinArgs;
  // The key "auto" fills the member named automatic.
  static constexpr auto keys =
      std::tuple{json::field("student", &T::student), json::field("sessionId", &T::session_id),
                 json::field("auto", &T::automatic)};
};

// The desktop's own result of register_device_account.
struct AccountRegistration {
  bool registered = false;
  bool same_token = false;
  // Defaulted equality compares both flags.
  bool operator==(const AccountRegistration&) const = default;
};

// {"error": text or null, "snapshot": the plan or null}
CommandResult get_plan(GetPlanArgs args, CommandContext& context);
// Answers {"registered": bool, "sameToken": bool}.
CommandResult register_device_account(RegisterDeviceAccountArgs args, CommandContext& context);
CommandResult refresh_lesson(NoArgs, CommandContext& context);
// {"auto_join": {class id: flag}, "skipped": [LessonRef, ...]}
CommandResult get_decisions(GetDecisionsArgs args, CommandContext& context);
CommandResult lesson_leave(NoArgs, CommandContext& context);
CommandResult lesson_settings(LessonSettingsArgs args, CommandContext& context);
// The current LessonState, or null.
CommandResult get_lesson(NoArgs, CommandContext& context);
// The lesson's profile.
CommandResult lesson_join_planned(LessonJoinPlannedArgs args, CommandContext& context);
CommandResult lesson_decision(LessonDecisionArgs args, CommandContext& context);
CommandResult lesson_join(LessonJoinArgs args, CommandContext& context);

}  // namespace vantoro::desktop::commands

// Maps same_token to the key sameToken and registered to registered.
template <>
struct vantoro::json::Record<vantoro::desktop::commands::AccountRegistration> {
  using T = vantoro::desktop::commands::AccountRegistration;
  static constexpr std::string_view description = "struct AccountRegistration";
  static constexpr auto fields =
      std::tuple{field("registered", &T::registered), field("sameToken", &T::same_token)};
};
