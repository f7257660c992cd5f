#include "service/runtime/ticks.h"

#include <chrono>
#include <limits>

#include "platform/clock.h"

namespace vantoro::service {
namespace {

constexpr std::uint64_t kTicksPerMs = 10'000;

}  // namespace

std::uint64_t monotonic_now() {
  platform::Clock& clock = platform::system_clock();
  if (const std::uint64_t ticks = clock.interrupt_time_100ns(); ticks != 0) return ticks;
  const std::uint64_t ms = clock.tick_count_ms();
  if (ms > std::numeric_limits<std::uint64_t>::max() / kTicksPerMs)
    return std::numeric_limits<std::uint64_t>::max();
  return ms * kTicksPerMs;
}

std::uint64_t now_unix() {
  const auto since_epoch = platform::system_clock().wall_now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace vantoro::service
