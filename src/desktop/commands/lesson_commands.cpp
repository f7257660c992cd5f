/*
 * Relays the lesson and account commands from the page to the service over the pipe. Each body
 * turns its argument record into the matching request and makes one round trip. Then it either
 * demands a plain success through send, or uses expect_reply to accept a single reply variant and
 * reshape its data into the JSON text the page reads.
 */
#include "desktop/commands/lesson_commands.h"

#include "desktop/commands/relay.h"

namespace vantoro::desktop::commands {
namespace {

namespace command = records::command;

// Turns the outcome of a request that only expects success into the command's result.
CommandResult send(CommandContext& context, const records::IpcCommand& request) {
  return success_text(send_expect_success(context.pipe, request));
}

// The page gets only the lesson's profile, serialized as JSON.
std::string profile_of(const response::Lesson& lesson) { return json::to_string(lesson.profile); }

}  // namespace

// Absent parts become JSON null. A plan with a snapshot and no error gives {"snapshot": {...},
// "error": null}.
CommandResult get_plan(GetPlanArgs args, CommandContext& context) {
  return expect_reply<response::Plan>(
      pipe_round_trip(context.pipe, command::GetPlan(std::move(args))), [](const response::Plan& plan) {
        json::Object result;
        result["snapshot"] = plan.snapshot.value_or(json::Value());
        result["error"] = plan.error ? json::Value(*plan.error) : json::Value();
        return json::to_string(json::Value(std::move(result)));
      });
}

// The page sees two booleans, named by the JSON record of AccountRegistration.
CommandResult register_device_account(RegisterDeviceAccountArgs args, CommandContext& context) {
  return expect_reply<response::Account>(
      pipe_round_trip(context.pipe, command::RegisterAccount(std::move(args))),
      [](const response::Account& account) {
        return json::to_string(AccountRegistration{account.registered, account.same_token});
      });
}

CommandResult refresh_lesson(NoArgs, CommandContext& context) {
  // The request carries no data, so it is built once at first use and reused by every call.
  static const records::IpcCommand kRequest = command::RefreshLesson{};
  return send(context, kRequest);
}

CommandResult get_decisions(GetDecisionsArgs args, CommandContext& context) {
  return expect_reply<response::Decisions>(
      pipe_round_trip(context.pipe, command::GetDecisions(std::move(args))),
      [](const response::Decisions& decisions) {
        json::Object result;
        // Both parts are serialized by the JSON core from the reply's own types.
        result["auto_join"] = json::to_value(decisions.auto_join);
        result["skipped"] = json::to_value(decisions.skipped);
        return json::to_string(json::Value(std::move(result)));
      });
}

CommandResult lesson_leave(NoArgs, CommandContext& context) {
  static const records::IpcCommand kRequest = command::LessonLeave{};
  return send(context, kRequest);
}

CommandResult lesson_settings(LessonSettingsArgs args, CommandContext& context) {
  return send(context, command::LessonSettings(std::move(args)));
}

// Asks for the whole enforcement state but hands on only its lesson part.
CommandResult get_lesson(NoArgs, CommandContext& context) {
  static const records::IpcCommand kRequest = command::GetEnforcementState{};
  return expect_reply<response::EnforcementState>(
      pipe_round_trip(context.pipe, kRequest),
      [](const response::EnforcementState& state) { return json::to_string(state.lesson); });
}

// lesson_join_planned and lesson_join both answer with the joined lesson's profile.
CommandResult lesson_join_planned(LessonJoinPlannedArgs args, CommandContext& context) {
  return expect_reply<response::Lesson>(
      pipe_round_trip(context.pipe, command::LessonJoinPlanned(std::move(args))), profile_of);
}

// Requests whose reply carries nothing the page needs go through send.
CommandResult lesson_decision(LessonDecisionArgs args, CommandContext& context) {
  return send(context, command::LessonDecision(std::move(args)));
}

CommandResult lesson_join(LessonJoinArgs args, CommandContext& context) {
  return expect_reply<response::Lesson>(pipe_round_trip(context.pipe, command::LessonJoin(std::move(args))),
                                        profile_of);
}

}  // namespace vantoro::desktop::commands
