#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vantoro::platform {

// The three clocks of the system and every wait the programs make. Logic receives a Clock, so tests hand it a
// fake whose time moves only when the test says (testing/fake_clock.h) and never wait through real periods.
class Clock {
 public:
  virtual ~Clock() = default;

  // The wall clock (it jumps when the user or a time service sets it).
  virtual std::chrono::system_clock::time_point wall_now() = 0;
  // Milliseconds since boot, counting time spent in sleep (GetTickCount64).
  virtual std::uint64_t tick_count_ms() = 0;
  // 100-ns units since boot, without time spent in sleep (the unbiased interrupt time).
  virtual std::uint64_t interrupt_time_100ns() = 0;

  // Waits for PERIOD of this clock's time.
  virtual void sleep_for(std::chrono::milliseconds period) = 0;

  // Waits until READY holds or PERIOD of this clock's time has passed; returns READY's last value. LOCK
  // guards what READY reads; whoever changes it notifies CV after the change, like
  // std::condition_variable::wait_for.
  virtual bool wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                        std::chrono::milliseconds period, const std::function<bool()>& ready) = 0;
};

// The machine's clocks and real waits.
Clock& system_clock();

}  // namespace vantoro::platform
