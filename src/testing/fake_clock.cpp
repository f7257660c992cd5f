/*
 * Keeps manual time for tests: a wall time, a time since boot and the part of that spent asleep,
 * all under one mutex and moved only by advance, suspend and set_wall. Each wait registers its
 * mutex and condition variable in a list; advance and suspend notify every registered waiter,
 * which then rechecks its condition and its deadline in interrupt time. wait_for_waiters lets a
 * test block in real time until enough waits are registered, so it does not step time before a
 * waiter is listening.
 */
#include "testing/fake_clock.h"

#include <algorithm>

namespace vantoro::testing {

FakeClock::FakeClock(std::chrono::system_clock::time_point wall, std::chrono::nanoseconds since_boot)
    : wall_(wall), since_boot_(since_boot) {}

std::chrono::system_clock::time_point FakeClock::wall_now() {
  std::lock_guard lock(time_mutex_);
  return wall_;
}

std::chrono::milliseconds FakeClock::tick_count() {
  std::lock_guard lock(time_mutex_);
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_boot_);
}

platform::Ticks FakeClock::interrupt_time() {
  std::lock_guard lock(time_mutex_);
  // Time asleep is subtracted: after advance(100ms) this grows by 100 ms, but after suspend(100ms)
  // it stays the same even though the tick count grows.
  return std::chrono::duration_cast<platform::Ticks>(since_boot_ - asleep_);
}

void FakeClock::sleep_for(std::chrono::milliseconds period) {
  std::unique_lock lock(sleep_mutex_);
  // The ready check is never true, so only the deadline ends the sleep.
  wait_for(lock, sleep_cv_, period, [] { return false; });
}

bool FakeClock::wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         std::chrono::milliseconds period, const std::function<bool()>& ready) {
  const platform::Ticks deadline = interrupt_time() + period;
  const Waiter self{lock.mutex(), &cv};
  // The waiter's own mutex is never held while the registry's is taken: advance() takes them the other way
  // round.
  lock.unlock();
  add_waiter(self);
  lock.lock();
  bool result = ready();
  while (!result && interrupt_time() < deadline) {
    cv.wait(lock);
    result = ready();
  }
  lock.unlock();
  remove_waiter(self);
  lock.lock();
  return result;
}

void FakeClock::advance(std::chrono::milliseconds period) {
  {
    std::lock_guard lock(time_mutex_);
    wall_ += period;
    since_boot_ += period;
  }
  wake_all();
}

void FakeClock::suspend(std::chrono::milliseconds period) {
  {
    std::lock_guard lock(time_mutex_);
    wall_ += period;
    since_boot_ += period;
    asleep_ += period;
  }
  wake_all();
}

// Moves the wall time only, and no waiter is woken.
void FakeClock::set_wall(std::chrono::system_clock::time_point wall) {
  std::lock_guard lock(time_mutex_);
  wall_ = wall;
}

bool FakeClock::wait_for_waiters(std::size_t count, std::chrono::milliseconds real_limit) {
  std::unique_lock lock(waiters_mutex_);
  return waiters_changed_.wait_for(lock, real_limit, [&] { return waiters_.size() >= count; });
}

std::size_t FakeClock::waiters() {
  std::lock_guard lock(waiters_mutex_);
  return waiters_.size();
}

void FakeClock::add_waiter(const Waiter& waiter) {
  std::lock_guard lock(waiters_mutex_);
  waiters_.push_back(waiter);
  waiters_changed_.notify_all();
}

void FakeClock::remove_waiter(const Waiter& waiter) {
  std::lock_guard lock(waiters_mutex_);
  auto it = std::find_if(waiters_.begin(), waiters_.end(),
                         [&](const Waiter& w) { return w.mutex == waiter.mutex && w.cv == waiter.cv; });
  if (it != waiters_.end()) waiters_.erase(it);
  waiters_changed_.notify_all();
}

void FakeClock::wake_all() {
  std::lock_guard lock(waiters_mutex_);
  for (const Waiter& waiter : waiters_) {
    // Taking the waiter's mutex means it is either inside cv.wait or has not yet looked at the time: no lost
    // wake-up.
    std::lock_guard waiter_lock(*waiter.mutex);
    waiter.cv->notify_all();
  }
}

}  // namespace vantoro::testing
