#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "testing/eventually.h"

namespace vantoro::testing {

// A clock whose time moves only when the test moves it. Waits and sleeps through it return once the test has
// advanced the time far enough (or, for wait_for, once the awaited condition holds).
class FakeClock final : public platform::Clock {
 public:
  // WALL is the wall clock's time; the computer started SINCE_BOOT before it.
  explicit FakeClock(
      std::chrono::system_clock::time_point wall = std::chrono::sys_days{std::chrono::year{2026} / 9 / 1},
      std::chrono::nanoseconds since_boot = std::chrono::hours(1));

  std::chrono::system_clock::time_point wall_now() override;
  std::chrono::milliseconds tick_count() override;
  platform::Ticks interrupt_time() override;
  void sleep_for(std::chrono::milliseconds period) override;
  bool wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                std::chrono::milliseconds period, const std::function<bool()>& ready) override;

  // Moves all three clocks forward and wakes the waits that are due.
  void advance(std::chrono::milliseconds period);
  // The machine slept: the wall clock and the tick count move, the interrupt time does not.
  void suspend(std::chrono::milliseconds period);
  // Someone set the wall clock; the other clocks stay.
  void set_wall(std::chrono::system_clock::time_point wall);

  // Blocks (in real time, up to REAL_LIMIT) until at least COUNT threads wait on this clock; false on
  // time-out.
  bool wait_for_waiters(std::size_t count, std::chrono::milliseconds real_limit = kRealLimit);
  std::size_t waiters();

 private:
  struct Waiter {
    std::mutex* mutex;
    std::condition_variable* cv;
  };
  void add_waiter(const Waiter& waiter);
  void remove_waiter(const Waiter& waiter);
  void wake_all();

  std::mutex time_mutex_;
  std::chrono::system_clock::time_point wall_;
  std::chrono::nanoseconds since_boot_;
  std::chrono::nanoseconds asleep_{0};

  std::mutex waiters_mutex_;
  std::condition_variable waiters_changed_;
  std::vector<Waiter> waiters_;

  // What sleep_for waits on.
  std::mutex sleep_mutex_;
  std::condition_variable sleep_cv_;
};

}  // namespace vantoro::testing
