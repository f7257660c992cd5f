#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/clock.h"

namespace vantoro::testing {

// A clock that never waits: every pause is noted and returns at once, after the test's hook has run (for
// changing the world in the middle of a retry loop). Timed waits answer their condition right away.
class PauseClock final : public platform::Clock {
 public:
  std::chrono::system_clock::time_point wall_now() override { return {}; }
  std::chrono::milliseconds tick_count() override { return {}; }
  platform::Ticks interrupt_time() override { return {}; }
  void sleep_for(std::chrono::milliseconds period) override {
    pauses.push_back(period);
    if (on_pause) on_pause(pauses.size());
  }
  bool wait_for(std::unique_lock<std::mutex>&, std::condition_variable&, std::chrono::milliseconds,
                const std::function<bool()>& ready) override {
    return ready();
  }

  std::vector<std::chrono::milliseconds> pauses;
  // Called with the number of pauses so far, the current one included.
  std::function<void(std::size_t)> on_pause;
};

}  // namespace vantoro::testing
