#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace vantoro::service {

// The service's one in-memory session record. This build holds only what the start-up fills
// in; sessions themselves come with the session-state module.
struct SessionState {
  // A focus session or a lesson's enforcement runs.
  bool active = false;
  bool was_restarted = false;
  // Tick of the desktop application's last sign of life; the service's start counts as one.
  std::uint64_t ui_heartbeat = 0;
};

struct SharedSessionState {
  std::mutex mutex;
  SessionState state;
};

// Makes a session from session.json running again while its end lies in the future; true when
// one was restored. This build keeps no session file yet, so nothing is restored.
bool restore_session(SessionState& state);

}  // namespace vantoro::service
