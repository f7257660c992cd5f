#pragma once

namespace vantoro::service {

// Makes sure the service's state folder exists and is closed to everybody but the service's
// own account (on Windows: SYSTEM and the Administrators group). Every writer of a state file
// calls it first. Failures are logged, never reported: the caller writes (or fails) all the same.
void ensure_state_dir();

}  // namespace vantoro::service
