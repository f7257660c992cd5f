/*
 * Polls a condition every 5 ms against a steady-clock deadline; at the deadline it asks once more,
 * so a late success still counts.
 */
#include "testing/eventually.h"

#include <thread>

namespace vantoro::testing {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  constexpr std::chrono::milliseconds kPoll{5};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

}  // namespace vantoro::testing
