#pragma once

#include <algorithm>
#include <chrono>

namespace vantoro::service {

// The first wait after a failure and the longest one; each further failure doubles the wait.
struct RetryWaits {
  std::chrono::milliseconds first{std::chrono::seconds(30)};
  std::chrono::milliseconds longest{std::chrono::seconds(300)};
};

// The wait of a background task after failed attempts: 30, 60, 120, 240, 300, 300, … s.
class FailureWait {
 public:
  explicit FailureWait(RetryWaits waits) : waits_(waits), current_(waits.first) {}

  // The wait after this failure; the next one is twice as long, up to the longest.
  std::chrono::milliseconds take() {
    const auto wait = current_;
    current_ = std::min(current_ * 2, waits_.longest);
    return wait;
  }
  void reset() { current_ = waits_.first; }

 private:
  RetryWaits waits_;
  std::chrono::milliseconds current_;
};

}  // namespace vantoro::service
