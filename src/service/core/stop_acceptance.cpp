/*
 * Tracks the session's activity under one lock and reports each change as whether Stop is
 * accepted.
 */
#include "service/core/stop_acceptance.h"

namespace vantoro::service {

Status StopAcceptance::session_active(bool active) {
  std::lock_guard lock(mutex_);
  // active_ starts empty, so the first call always reports.
  if (active_ == active) return {};
  active_ = active;
  if (!report_) return {};
  return report_(!active);
}

bool StopAcceptance::accepts_stop() const {
  std::lock_guard lock(mutex_);
  return active_ == false;
}

void StopAcceptance::close() {
  std::lock_guard lock(mutex_);
  report_ = nullptr;
}

}  // namespace vantoro::service
