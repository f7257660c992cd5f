#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/service_control.h"

// Where the stand-in manager keeps a service: its configuration in the registry, its run-time status in
// <root>/scm/<name>.status, its control socket at <root>/scm/<name>.ctl.
namespace vantoro::platform::scm {

// Environment of a service process started by the supervisor: the service's name, and its start arguments
// joined by kArgSeparator.
inline constexpr std::string_view kServiceNameVariable = "VANTORO_SCM_SERVICE";
inline constexpr std::string_view kServiceArgsVariable = "VANTORO_SCM_ARGS";
// The supervisor's process id, so the service's own reports keep naming the run they belong to.
inline constexpr std::string_view kSupervisorVariable = "VANTORO_SCM_SUPERVISOR";
inline constexpr char kArgSeparator = '\x1f';

// HKLM\SYSTEM\CurrentControlSet\Services\<name>; fails for a name Windows would refuse.
Result<std::string> service_key(std::string_view name);
bool service_exists(std::string_view name);
bool marked_for_delete(std::string_view name);

// The status as last reported, with the identity of the process that reported it.
struct StoredStatus {
  ServiceStatus status;
  std::uint64_t process_start_ticks = 0;  // when status.process_id started (clock ticks after boot), to tell
                                          // a reused id apart; unlike a wall time it never moves
  std::uint32_t supervisor_pid = 0;  // the supervisor of the current run; 0 while a start is being set up
  // A process of the current run has connected to the manager (its first report), whatever it did after: what
  // makes the start that began the run a success. Kept once the run has stopped, until the next start.
  bool connected = false;
  std::vector<std::string> power_settings;
};

// What was last stored; a service that never ran is Stopped.
StoredStatus read_status(std::string_view name);
// Runs CHANGE on the stored status under the service's status lock (shared by every process that writes it)
// and stores the result when CHANGE returns true.
Status update_status(std::string_view name, const std::function<bool(StoredStatus&)>& change);
// STORED, corrected when its process (or, before the process reported, its supervisor) has gone without
// reporting Stopped.
ServiceStatus effective_status(const StoredStatus& stored);
ServiceStatus current_status(std::string_view name);
// When a running process started, in clock ticks after boot, or 0.
std::uint64_t process_start_ticks(std::uint32_t pid);

std::string control_socket_path(std::string_view name);
// Removes the service's run-time files (after the service has been deleted).
void remove_runtime_files(std::string_view name);

}  // namespace vantoro::platform::scm
