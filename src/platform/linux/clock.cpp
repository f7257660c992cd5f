#include "platform/clock.h"

#include <time.h>

#include <thread>

namespace vantoro::platform {

namespace {

std::uint64_t read_ns(clockid_t id) {
  timespec ts{};
  ::clock_gettime(id, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point wall_now() override { return std::chrono::system_clock::now(); }
  // CLOCK_BOOTTIME goes on while the machine sleeps, CLOCK_MONOTONIC stands still.
  std::uint64_t tick_count_ms() override { return read_ns(CLOCK_BOOTTIME) / 1'000'000u; }
  std::uint64_t interrupt_time_100ns() override { return read_ns(CLOCK_MONOTONIC) / 100u; }

  void sleep_for(std::chrono::milliseconds period) override { std::this_thread::sleep_for(period); }

  bool wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                std::chrono::milliseconds period, const std::function<bool()>& ready) override {
    return cv.wait_for(lock, period, ready);
  }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace vantoro::platform
