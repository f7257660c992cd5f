#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "service/runtime/ticks.h"
#include "service/session/session_state.h"
#include "shared/records/ipc_response.h"

namespace vantoro::service {

// Per-browser protection by the browser extension, and the overall state: "gap" when a browser
// runs unprotected, else "active" when one is protected, else "unknown".
struct StatusList {
  std::string overall;
  std::vector<records::BrowserHealth> entries;
  bool operator==(const StatusList&) const = default;
};

// The status of every browser that runs, was ever seen with the extension, or matters to the
// running session, in byte order of the executable names. RUNNING holds the lower-case names of
// the running programs; NOW is the current monotonic time. Call with the session-state lock held.
StatusList build_status_list(const SessionState& state, const std::set<std::string>& running,
                             platform::Ticks now = monotonic_now());

// build_status_list, and one log line for each browser whose status changed since it was last
// logged. Call with the session-state lock held.
StatusList log_status_list(SessionState& state, const std::set<std::string>& running,
                           platform::Ticks now = monotonic_now());

}  // namespace vantoro::service
