#pragma once

#include <string>
#include <vector>

#include "desktop/commands/arguments.h"
#include "desktop/commands/registry.h"
#include "desktop/commands/snapshot_argument.h"
#include "shared/records/time_codec.h"

// The student's own profiles per backend and account, and the class lessons of a plan in a time window. All
// four run inline on the main loop.
namespace vantoro::desktop::commands {

struct CacheAccountArgs {
  std::string environment;
  std::string user_id;
};
struct WriteOwnProfilesArgs {
  std::string environment;
  std::string user_id;
  std::vector<json::Value> profiles;
};
struct ProjectClassScheduleArgs {
  SnapshotArgument snapshot;
  time::Instant from{};
  time::Instant until{};
};

template <>
struct Arguments<CacheAccountArgs> {
  static constexpr auto keys = std::tuple{json::field("environment", &CacheAccountArgs::environment),
                                          json::field("userId", &CacheAccountArgs::user_id)};
};
template <>
struct Arguments<WriteOwnProfilesArgs> {
  static constexpr auto keys = std::tuple{json::field("environment", &WriteOwnProfilesArgs::environment),
                                          json::field("userId", &WriteOwnProfilesArgs::user_id),
                                          json::field("profiles", &WriteOwnProfilesArgs::profiles)};
};
template <>
struct Arguments<ProjectClassScheduleArgs> {
  static constexpr auto keys = std::tuple{json::field("snapshot", &ProjectClassScheduleArgs::snapshot),
                                          json::field("from", &ProjectClassScheduleArgs::from),
                                          json::field("until", &ProjectClassScheduleArgs::until)};
};

// The stored profiles array, or null when there are none this program can read.
CommandResult read_own_profiles(CacheAccountArgs args, CommandContext& context);
CommandResult write_own_profiles(WriteOwnProfilesArgs args, CommandContext& context);
CommandResult remove_student_snapshot(CacheAccountArgs args, CommandContext& context);
// The plan's lessons that start in [from, until), sorted by start and schedule id.
CommandResult project_class_schedule(ProjectClassScheduleArgs args, CommandContext& context);

}  // namespace vantoro::desktop::commands
