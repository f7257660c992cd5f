#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "shared/result.h"

namespace vantoro::service {

// Whether the service manager may stop the service: not while a focus session or a lesson runs, so that
// the stop right that users hold for the desktop app's exit cannot end a session early. Until the session
// state is known after start-up the service takes no Stop.
class StopAcceptance {
 public:
  // Tells the manager whether Stop is accepted; called under this object's lock, so reports keep their order.
  using Report = std::function<Status(bool accepts_stop)>;

  explicit StopAcceptance(Report report) : report_(std::move(report)) {}

  // The session's activity, reported when it is first known and whenever it changes.
  Status session_active(bool active);
  bool accepts_stop() const;
  // No more reports: the service has stopped (or is about to report so).
  void close();

 private:
  mutable std::mutex mutex_;
  Report report_;
  std::optional<bool> active_;
};

}  // namespace vantoro::service
