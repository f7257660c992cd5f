/*
 * Reads test overrides for the service's timer periods from a JSON text. TestOverrides holds each
 * value as an optional, its Record specialization names the JSON keys, and apply_test_settings
 * copies only the values present onto the settings it is given. standalone_settings passes the
 * environment variable through it only in builds that define VANTORO_TEST_SETTINGS.
 */
#include "service/test_settings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "shared/json/json.h"

namespace vantoro::service {
namespace {

struct TestOverrides {
  std::optional<std::uint64_t> timer_cycle_ms;
  std::optional<std::uint64_t> ui_alive_heartbeat_s;
  std::optional<std::uint64_t> ui_unresponsive_after_s;
};

}  // namespace
}  // namespace vantoro::service

template <>
struct vantoro::json::Record<vantoro::service::TestOverrides> {
  using T = vantoro::service::TestOverrides;
  static constexpr std::string_view description = "struct TestOverrides";
  // The keys the JSON object may carry. Each maps to one optional field, so a missing key leaves
  // that field empty and its setting unchanged.
  static constexpr auto fields = std::tuple{
      field("timer_cycle_ms", &T::timer_cycle_ms),
      field("ui_alive_heartbeat_s", &T::ui_alive_heartbeat_s),
      field("ui_unresponsive_after_s", &T::ui_unresponsive_after_s),
  };
};

namespace vantoro::service {

Result<ServiceSettings> apply_test_settings(ServiceSettings settings, std::string_view text) {
  auto overrides = json::from_text<TestOverrides>(text);
  if (!overrides) return make_error(std::string(kTestSettingsVariable) + ": " + overrides.message());
  // Presence decides, not the value: a 0 given for a key is still applied, so
  // {"ui_alive_heartbeat_s":0} sets a zero heartbeat.
  if (overrides->timer_cycle_ms) settings.timer.cycle = milliseconds(*overrides->timer_cycle_ms);
  if (overrides->ui_alive_heartbeat_s)
    settings.timer.alive_heartbeat = std::chrono::seconds(*overrides->ui_alive_heartbeat_s);
  if (overrides->ui_unresponsive_after_s)
    settings.timer.unresponsive_after = std::chrono::seconds(*overrides->ui_unresponsive_after_s);
  return settings;
}

Result<ServiceSettings> standalone_settings() {
#ifdef VANTORO_TEST_SETTINGS
  if (const char* text = std::getenv(std::string(kTestSettingsVariable).c_str()); text != nullptr)
    return apply_test_settings(ServiceSettings{}, text);
#endif
  return ServiceSettings{};
}

}  // namespace vantoro::service
