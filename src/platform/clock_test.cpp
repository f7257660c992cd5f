/*
 * Checks the system clock's ordering and real waits, and the fake clock's contract. Fake sleeps
 * and waits end only when the test advances time or notifies. A fake suspend moves the tick count
 * and the wall clock but not interrupt time.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>

#include "testing/fake_clock.h"

namespace vantoro::platform {
namespace {

using namespace std::chrono_literals;

TEST(SystemClock, TickCountsSleepAndInterruptTimeRunsForward) {
  Clock& clock = system_clock();
  const auto tick = clock.tick_count();
  const auto interrupt = clock.interrupt_time();
  // The 1 ms slack covers tick_count's millisecond rounding against the 100 ns interrupt time.
  EXPECT_GE(tick + 1ms, interrupt);  // boot time never lags the time without sleep
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock lock(m);
  // A false predicate returns false after the period; a true one returns at once instead of
  // waiting an hour.
  EXPECT_FALSE(clock.wait_for(lock, cv, 1ms, [] { return false; }));
  EXPECT_TRUE(clock.wait_for(lock, cv, 1h, [] { return true; }));
  EXPECT_GT(clock.interrupt_time(), interrupt);
}

TEST(FakeClock, SleepsReturnWhenTheTestAdvancesTime) {
  testing::FakeClock clock;
  std::atomic<bool> woke = false;
  std::thread sleeper([&] {
    clock.sleep_for(2s);
    woke = true;
  });
  // Advancing only after the sleeper is registered keeps the advance from landing before the sleep
  // starts.
  ASSERT_TRUE(clock.wait_for_waiters(1));
  // 1999 ms is one short of the 2 s period, so the sleeper must still be asleep.
  clock.advance(1999ms);
  EXPECT_FALSE(woke);
  clock.advance(1ms);
  sleeper.join();
  EXPECT_TRUE(woke);
}

TEST(FakeClock, WaitsEndOnTheConditionOrTheDeadline) {
  testing::FakeClock clock;
  std::mutex m;
  std::condition_variable cv;
  bool flag = false;
  bool result = true;
  std::thread waiter([&] {
    std::unique_lock lock(m);
    result = clock.wait_for(lock, cv, 30s, [&] { return flag; });
  });
  ASSERT_TRUE(clock.wait_for_waiters(1));
  clock.advance(30s);
  waiter.join();
  EXPECT_FALSE(result);

  std::thread second([&] {
    std::unique_lock lock(m);
    result = clock.wait_for(lock, cv, 30s, [&] { return flag; });
  });
  ASSERT_TRUE(clock.wait_for_waiters(1));
  {
    // The flag changes under the lock before the notify, as Clock::wait_for requires, so the
    // waiter ends with true without any time advancing.
    std::lock_guard lock(m);
    flag = true;
  }
  cv.notify_all();
  second.join();
  EXPECT_TRUE(result);
}

TEST(FakeClock, SuspendMovesTicksButNotInterruptTime) {
  testing::FakeClock clock;
  const auto wall = clock.wall_now();
  const auto tick = clock.tick_count();
  const auto interrupt = clock.interrupt_time();
  clock.suspend(10s);
  EXPECT_EQ(clock.tick_count(), tick + 10s);
  EXPECT_EQ(clock.interrupt_time(), interrupt);
  EXPECT_EQ(clock.wall_now(), wall + 10s);
  // Setting the wall clock back leaves the tick count untouched.
  clock.set_wall(wall - 1h);
  EXPECT_EQ(clock.tick_count(), tick + 10s);
}

}  // namespace
}  // namespace vantoro::platform
