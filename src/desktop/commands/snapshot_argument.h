#pragma once

#include <string>

#include "shared/json/json.h"
#include "shared/records/plan.h"
#include "shared/result.h"

// The plan argument of project_class_schedule: read before the command runs, so that a plan that does not
// read is refused with the framework's "invalid args" text.
namespace vantoro::desktop::commands {

// An object by member names (unknown members skipped), an array by position; any other JSON type is
// "invalid type: <found>, expected struct StudentSnapshot". Errors carry no position.
Result<records::StudentSnapshot> snapshot_from_argument(const json::Value& argument);

struct SnapshotArgument {
  records::StudentSnapshot snapshot;
};

}  // namespace vantoro::desktop::commands

template <>
struct vantoro::json::Codec<vantoro::desktop::commands::SnapshotArgument> {
  static bool from_value(const Value& v, vantoro::desktop::commands::SnapshotArgument& out,
                         std::string& error) {
    auto read = vantoro::desktop::commands::snapshot_from_argument(v);
    if (!read.ok()) {
      error = read.message();
      return false;
    }
    out.snapshot = std::move(read).value();
    return true;
  }
};
