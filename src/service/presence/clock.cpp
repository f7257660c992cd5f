/*
 * Keeps the service's time as a reference instant paired with the tick count at that instant, so
 * the current time is the reference plus the ticks since. The reference starts from the local wall
 * clock when clock.json holds none for the current boot. It moves to each backend time that
 * differs enough. Each move is logged when large, saved, and may leave a wrong-clock window for
 * take_wrong_clock_window. Clock::mutex guards the reference and window_mutex the window, taken in
 * that order.
 */
#include "service/presence/clock.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>

#include "service/runtime/service_log.h"
#include "service/runtime/state_dir.h"
#include "service/runtime/state_file.h"

namespace vantoro::service {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr std::string_view kBootIdKey =
    R"(HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)";
constexpr std::string_view kBootIdValue = "BootId";
// Dead band: a backend reference moves only when the offset is at least one second.
constexpr std::int64_t kSameTimeMs = 1'000;
constexpr std::int64_t kLoggedCorrectionS = 60;
// A local reference whose correction reaches two minutes either way marks a wrong-clock window.
constexpr std::int64_t kWrongClockS = 120;

// Ticks from FROM to TO, zero when TO lies before FROM.
std::uint64_t ticks_since(std::uint64_t from, std::uint64_t to) { return to > from ? to - from : 0; }

// T plus MS milliseconds; none when the sum leaves the instant range.
std::optional<time::Instant> plus_ms(time::Instant t, std::uint64_t ms) {
  // INT64_MAX nanoseconds is about 9.2e12 ms, so larger values would overflow when converted to
  // nanoseconds.
  constexpr std::uint64_t kMaxMs = std::numeric_limits<std::int64_t>::max() / 1'000'000;
  if (ms > kMaxMs) return std::nullopt;
  return time::checked_add(t, milliseconds(static_cast<std::int64_t>(ms)));
}

// duration_cast truncates toward zero: -60200 ms gives -60 s and 119999 ms gives 119 s.
std::int64_t whole_ms(nanoseconds d) { return std::chrono::duration_cast<milliseconds>(d).count(); }
std::int64_t whole_s(nanoseconds d) { return std::chrono::duration_cast<std::chrono::seconds>(d).count(); }

time::Instant wall_now(platform::Clock& system) {
  return std::chrono::time_point_cast<nanoseconds>(system.wall_now());
}

struct Correction {
  records::Reference next;
  std::int64_t seconds = 0;
  std::optional<WrongClockWindow> window;
};

// What SERVER_TIME makes of OLD; none when it changes nothing or its arithmetic leaves the
// instant range.
std::optional<Correction> correction(const records::Reference& old, time::Instant server_time,
                                     std::uint64_t mid, std::uint64_t reply_tick) {
  // Where the old reference puts the moment the server read its clock, the middle of the round
  // trip.
  const auto expected = plus_ms(old.server, ticks_since(old.mono, mid));
  if (!expected) return std::nullopt;
  const auto off = time::checked_difference(server_time, *expected);
  if (!off) return std::nullopt;
  // A local reference is replaced by the first backend time whatever the offset.
  if (!old.local && std::abs(whole_ms(*off)) < kSameTimeMs) return std::nullopt;

  // The new reference is anchored at the middle tick and keeps the old boot id.
  Correction out{records::Reference{server_time, mid, old.boot, false}, whole_s(*off), std::nullopt};
  if (old.local) {
    // Both readings are taken at the reply tick, so they compare the same moment.
    const auto old_reading = plus_ms(old.server, ticks_since(old.mono, reply_tick));
    const auto new_reading = plus_ms(server_time, ticks_since(mid, reply_tick));
    if (!old_reading || !new_reading) return std::nullopt;
    const auto error = time::checked_difference(*new_reading, *old_reading);
    if (!error) return std::nullopt;
    if (std::abs(whole_s(*error)) >= kWrongClockS) {
      const auto shifted = time::checked_add(old.server, *error);
      if (!shifted) return std::nullopt;
      // Example: an error of +150 s spans old.server to the new reading; -150 s spans old.server
      // minus 150 s to the old reading.
      out.window = WrongClockWindow{std::min(old.server, *shifted), std::max(*old_reading, *new_reading)};
    }
  }
  return out;
}

Result<records::Reference> read_clock_text(std::string_view text) {
  auto reference = read_own_record<records::Reference>(text);
  if (!reference) return reference;
  // A malformed boot id makes the whole file unreadable rather than making it belong to another
  // boot.
  if (Status boot = check_stored_boot_id(reference->boot); !boot) return boot.error();
  return reference;
}

OwnStateFile<records::Reference> clock_file() { return {kClockFile, &read_clock_text}; }

}  // namespace

std::uint64_t tick_count_ms(platform::Clock& system) {
  // A negative tick count is clamped to zero.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(system.tick_count().count(), 0));
}

std::string read_boot_id(platform::Registry& registry) {
  auto value = registry.get_value(kBootIdKey, kBootIdValue);
  if (!value) return "";
  // Only the two 32-bit registry types are accepted; QWORD, string and binary values give empty.
  if (value->type != platform::RegType::Dword && value->type != platform::RegType::DwordBigEndian) return "";
  const auto number = value->number();
  if (!number || *number > std::numeric_limits<std::uint32_t>::max()) return "";
  return std::to_string(*number);
}

Status check_stored_boot_id(std::string_view boot) {
  // Decimal as std::to_string writes a 32-bit value: no sign, no leading zero.
  std::uint32_t number = 0;
  const auto [end, ec] = std::from_chars(boot.data(), boot.data() + boot.size(), number);
  const bool canonical =
      ec == std::errc() && end == boot.data() + boot.size() && (boot.size() == 1 || boot.front() != '0');
  // An empty id is accepted, matching read_boot_id's empty result when BootId is unreadable.
  if (boot.empty() || canonical) return {};
  return make_error(json::invalid_value(json::found_string(boot), "a boot id"));
}

std::unique_ptr<Clock> load_clock_reference(std::string_view boot, platform::Clock& system) {
  // A missing, unreadable or other-boot file falls through to a fresh local reference.
  if (auto saved = load_own_state_file(clock_file()); saved && saved->boot == boot) {
    return std::make_unique<Clock>(system, *std::move(saved));
  }
  records::Reference fresh{wall_now(system), tick_count_ms(system), std::string(boot), true};
  save_clock_reference(fresh);
  return std::make_unique<Clock>(system, std::move(fresh));
}

time::Instant clock_now(Clock& clock) {
  const std::uint64_t tick = tick_count_ms(clock.system);
  std::lock_guard lock(clock.mutex);
  // When the sum leaves the instant range, the result is kLatestInstant.
  return plus_ms(clock.reference.server, ticks_since(clock.reference.mono, tick))
      .value_or(time::kLatestInstant);
}

std::optional<time::Instant> trusted_clock_now(Clock& clock) {
  {
    std::lock_guard lock(clock.mutex);
    // The lock is released before clock_now, which takes the same non-recursive mutex.
    if (clock.reference.local) return std::nullopt;
  }
  return clock_now(clock);
}

void observe_server_time(Clock& clock, time::Instant server_time, std::uint64_t request_tick) {
  const std::uint64_t reply_tick = tick_count_ms(clock.system);
  // Example: a request at 1000 and a reply at 1200 give mid 1100; a request tick after the reply
  // gives mid equal to request_tick.
  const std::uint64_t mid = request_tick + ticks_since(request_tick, reply_tick) / 2;
  std::lock_guard lock(clock.mutex);
  auto change = correction(clock.reference, server_time, mid, reply_tick);
  if (!change) return;
  if (std::abs(change->seconds) >= kLoggedCorrectionS) {
    log_info("[clock] Uhr um " + std::to_string(change->seconds) + " s korrigiert.");
  }
  if (change->window) {
    // Taken while mutex is held, keeping the documented lock order.
    std::lock_guard window_lock(clock.window_mutex);
    clock.window = change->window;
  }
  // Saved before the in-memory swap; a failed save does not stop the swap.
  save_clock_reference(change->next);
  clock.reference = std::move(change->next);
}

void save_clock_reference(const records::Reference& reference) {
  // Without the state directory nothing is written.
  if (!ensure_state_dir()) return;
  (void)replace_own_state_file(clock_file(), reference);
}

std::optional<WrongClockWindow> take_wrong_clock_window(Clock& clock) {
  std::lock_guard lock(clock.window_mutex);
  // Leaves none behind, so each window is handed out once.
  return std::exchange(clock.window, std::nullopt);
}

}  // namespace vantoro::service
