#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ratio>

namespace vantoro::platform {

// The interrupt time's unit, 100 ns, as a duration since boot: periods of any std::chrono unit compare with
// it directly.
using Ticks = std::chrono::duration<std::uint64_t, std::ratio<1, 10'000'000>>;

// The three clocks of the system and every wait the programs make. Logic receives a Clock, so tests hand it a
// fake whose time moves only when the test says (testing/fake_clock.h) and never wait through real periods.
class Clock {
 public:
  virtual ~Clock() = default;

  // The wall clock (it jumps when the user or a time service sets it).
  virtual std::chrono::system_clock::time_point wall_now() = 0;
  // Since boot, counting time spent in sleep (GetTickCount64).
  virtual std::chrono::milliseconds tick_count() = 0;
  // Since boot, without time spent in sleep (the unbiased interrupt time).
  virtual Ticks interrupt_time() = 0;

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
