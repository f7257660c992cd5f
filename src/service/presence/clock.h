#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/registry.h"
#include "shared/records/account.h"
#include "shared/result.h"
#include "shared/time/instant.h"

// The service's trusted clock: a reference instant and the tick count at it, so that the time
// runs on with the ticks and follows the backend's clock once a reply carried it.
namespace vantoro::service {

inline constexpr std::string_view kClockFile = R"(C:\ProgramData\Vantoro\state\clock.json)";

// The span measured with a local clock that the first backend time showed to be wrong by
// two minutes or more.
struct WrongClockWindow {
  time::Instant from{};
  time::Instant to{};
  bool operator==(const WrongClockWindow&) const = default;
};

struct Clock {
  Clock(platform::Clock& system, records::Reference start) : system(system), reference(std::move(start)) {}
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  // The computer's wall clock and tick count.
  platform::Clock& system;

  // Lock order: mutex before window_mutex.
  std::mutex mutex;
  records::Reference reference;
  std::mutex window_mutex;
  std::optional<WrongClockWindow> window;
};

// The system tick count in whole milliseconds, as the reference and the logbook lines store it.
std::uint64_t tick_count_ms(platform::Clock& system);

// The boot counter in decimal (BootId of the prefetch parameters, a REG_DWORD or
// REG_DWORD_BIG_ENDIAN); empty when it cannot be read.
std::string read_boot_id(platform::Registry& registry);

// A boot identity read from a state file: the reader's invalid-value error unless it is a text read_boot_id
// can give (so a damaged one is damage, not another boot).
Status check_stored_boot_id(std::string_view boot);

// The reference of clock.json when it was saved in boot BOOT, else a new one from the local clock
// (saved at once).
std::unique_ptr<Clock> load_clock_reference(std::string_view boot, platform::Clock& system);

// The trusted current time: the reference plus the ticks since (never beyond the last instant).
time::Instant clock_now(Clock& clock);

// clock_now while the reference follows the backend's clock; none while it is the local clock's.
std::optional<time::Instant> trusted_clock_now(Clock& clock);

// A backend reply carried SERVER_TIME; REQUEST_TICK was the tick count just before the request.
// The reference follows it when it differs by a second or more (a local reference always).
void observe_server_time(Clock& clock, time::Instant server_time, std::uint64_t request_tick);

// clock.json, through clock.json.tmp; failures are ignored.
void save_clock_reference(const records::Reference& reference);

// The wrong-clock window, leaving none behind.
std::optional<WrongClockWindow> take_wrong_clock_window(Clock& clock);

}  // namespace vantoro::service
