/*
 * Reads the platform clock. Monotonic time takes the interrupt time and falls back to the tick
 * count when that reads zero. Unix seconds are clamped to zero for a wall time before the epoch.
 */
#include "service/runtime/ticks.h"

#include <chrono>

namespace vantoro::service {

platform::Ticks monotonic_now() {
  platform::Clock& clock = platform::system_clock();
  if (const platform::Ticks ticks = clock.interrupt_time(); ticks != platform::Ticks::zero()) return ticks;
  return clock.tick_count();
}

std::uint64_t now_unix() {
  const auto since_epoch = platform::system_clock().wall_now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace vantoro::service
