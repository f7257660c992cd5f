/*
 * Reads a StudentSnapshot from an already parsed JSON value through the shared json::from_value
 * codec and returns that Result unchanged.
 */
#include "desktop/commands/snapshot_argument.h"

namespace vantoro::desktop::commands {

Result<records::StudentSnapshot> snapshot_from_argument(const json::Value& argument) {
  return json::from_value<records::StudentSnapshot>(argument);
}

}  // namespace vantoro::desktop::commands
