/*
 * Provides the process-wide Clock on Linux. Wall time comes from system_clock, the millisecond
 * tick count from CLOCK_BOOTTIME and interrupt time from CLOCK_MONOTONIC. Sleeps and condition
 * waits go through the standard library.
 */
#include "platform/clock.h"

#include <time.h>

#include <thread>

namespace vantoro::platform {

namespace {

// Joins the clock's seconds and nanoseconds into one duration; the timespec starts zeroed.
std::chrono::nanoseconds read(clockid_t id) {
  timespec ts{};
  ::clock_gettime(id, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point wall_now() override { return std::chrono::system_clock::now(); }
  // CLOCK_BOOTTIME goes on while the machine sleeps, CLOCK_MONOTONIC stands still.
  std::chrono::milliseconds tick_count() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(read(CLOCK_BOOTTIME));
  }
  Ticks interrupt_time() override { return std::chrono::duration_cast<Ticks>(read(CLOCK_MONOTONIC)); }

  void sleep_for(std::chrono::milliseconds period) override { std::this_thread::sleep_for(period); }

  bool wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                std::chrono::milliseconds period, const std::function<bool()>& ready) override {
    // Returns the predicate's last result, so false means the period ran out with ready() still
    // false; spurious wakeups go back to waiting.
    return cv.wait_for(lock, period, ready);
  }
};

}  // namespace

Clock& system_clock() {
  // Built once on the first call, even when first calls race, and shared by every caller
  // afterwards.
  static SystemClock clock;
  return clock;
}

}  // namespace vantoro::platform
