/*
 * Serves the student's profile store and the class-schedule projection. The store commands pass
 * the environment and user id to profile_store along with a root getter that asks the app for its
 * data folder only when called. They turn a plain Status into the JSON text null or the error.
 * read_own_profiles also passes a logger that appends to the UI log. project_class_schedule
 * validates the plan before expanding its schedules and pauses over the window and returns the
 * occurrences as JSON.
 */
#include "desktop/commands/store_commands.h"

#include "desktop/core/ui_log.h"
#include "desktop/profile_store/profile_store.h"
#include "shared/records/schedule.h"

namespace vantoro::desktop::commands {
namespace {

// The reply of commands that succeed without a value.
constexpr std::string_view kNull = "null";

// The getter captures context by reference, so it must not outlive the call. A missing data folder
// only surfaces when the store asks for it.
profile_store::StoreRoot store_root(CommandContext& context) {
  return [&context] { return context.app.data_folder(); };
}

// Maps a failed Status to its error and success to the text null.
CommandResult null_or_error(const Status& status) {
  if (!status.ok()) return status.error();
  return std::string(kNull);
}

}  // namespace

CommandResult read_own_profiles(CacheAccountArgs args, CommandContext& context) {
  // The logger discards append_ui_log's result, so a log line that cannot be written does not fail
  // the read.
  auto profiles = profile_store::read_own_profiles(
      store_root(context), args.environment, args.user_id,
      [&context](std::string_view line) { (void)append_ui_log(context.pipe.clock, line); });
  if (!profiles.ok()) return profiles.error();
  // A read that succeeded but found nothing readable answers null, not an empty array, so the page
  // can tell "never written" from "written empty".
  if (!profiles->has_value()) return std::string(kNull);
  return json::to_string(**profiles);
}

CommandResult write_own_profiles(WriteOwnProfilesArgs args, CommandContext& context) {
  return null_or_error(
      profile_store::write_own_profiles(store_root(context), args.environment, args.user_id, args.profiles));
}

CommandResult remove_student_snapshot(CacheAccountArgs args, CommandContext& context) {
  return null_or_error(
      profile_store::remove_student_snapshot(store_root(context), args.environment, args.user_id));
}

CommandResult project_class_schedule(ProjectClassScheduleArgs args, CommandContext&) {
  const records::StudentSnapshot& snapshot = args.snapshot.snapshot;
  // Validation runs before any expansion. A rule with day 9 or a plan with schema_version 2 is
  // refused, with "Invalid schedule data" or "Unsupported snapshot version", before any occurrence
  // is computed.
  if (auto valid = records::validate_snapshot(snapshot); !valid.ok()) return valid.error();
  auto occurrences =
      records::schedule_occurrences(snapshot.schedules, snapshot.pauses, args.from, args.until);
  if (!occurrences.ok()) return occurrences.error();
  return json::to_string(*occurrences);
}

}  // namespace vantoro::desktop::commands
