/*
 * Reads the JSON text of the test settings variable into a struct whose fields are all optional,
 * then copies each field that is present over the matching value of a given RunSettings. Whole
 * numbers become milliseconds or seconds as their key's suffix says. Absent keys leave the given
 * values as they are. The backend address must pass check_backend_address. Any failure, whether
 * reading or the address check, returns an error prefixed with the variable's name, and no
 * settings are returned.
 */
#include "service/core/test_settings.h"

#include <cstdint>
#include <string>

#include "shared/json/json.h"

namespace vantoro::service {
namespace {

// Each member is optional, so a key missing from the text reads as empty and its setting stays
// unchanged; the numbers are unsigned 64-bit.
struct TestOverrides {
  std::optional<std::uint64_t> timer_cycle_ms;
  std::optional<std::uint64_t> pipe_request_limit_ms;
  std::optional<std::uint64_t> pipe_max_instances;
  std::optional<std::uint64_t> pipe_other_peer_slots;
  std::optional<std::uint64_t> pipe_attempt_pause_ms;
  std::optional<std::uint64_t> ui_alive_heartbeat_s;
  std::optional<std::uint64_t> ui_unresponsive_after_s;
  std::optional<std::uint64_t> alive_refresh_ms;
  std::optional<std::string> update_feed_url;
  std::optional<std::string> update_public_key;
  std::optional<std::uint64_t> update_tick_ms;
  std::optional<std::uint64_t> update_deferral_s;
  std::optional<std::string> backend_url;
  std::optional<std::string> backend_key;
  std::optional<std::uint64_t> eventlog_retry_ms;
  std::optional<bool> heartbeat_http_loopback;
  std::optional<std::uint64_t> frozen_end_grace_s;
};

}  // namespace
}  // namespace vantoro::service

template <>
struct vantoro::json::Record<vantoro::service::TestOverrides> {
  using T = vantoro::service::TestOverrides;
  static constexpr std::string_view description = "struct TestOverrides";
  // Binds each JSON key to the member of the same name; a key must appear here to be read at all.
  static constexpr auto fields = std::tuple{
      field("timer_cycle_ms", &T::timer_cycle_ms),
      field("pipe_request_limit_ms", &T::pipe_request_limit_ms),
      field("pipe_max_instances", &T::pipe_max_instances),
      field("pipe_other_peer_slots", &T::pipe_other_peer_slots),
      field("pipe_attempt_pause_ms", &T::pipe_attempt_pause_ms),
      field("ui_alive_heartbeat_s", &T::ui_alive_heartbeat_s),
      field("ui_unresponsive_after_s", &T::ui_unresponsive_after_s),
      field("alive_refresh_ms", &T::alive_refresh_ms),
      field("update_feed_url", &T::update_feed_url),
      field("update_public_key", &T::update_public_key),
      field("update_tick_ms", &T::update_tick_ms),
      field("update_deferral_s", &T::update_deferral_s),
      field("backend_url", &T::backend_url),
      field("backend_key", &T::backend_key),
      field("eventlog_retry_ms", &T::eventlog_retry_ms),
      field("heartbeat_http_loopback", &T::heartbeat_http_loopback),
      field("frozen_end_grace_s", &T::frozen_end_grace_s),
  };
};

namespace vantoro::service {

// SETTINGS comes by value and the changed copy is returned, so the caller's settings stay as they
// were on an error.
Result<RunSettings> apply_test_settings(RunSettings settings, std::string_view text) {
  auto overrides = json::from_text<TestOverrides>(text);
  // For example, the text "" yields an error starting "VANTORO_TEST_SETTINGS: " followed by the
  // reader's own message.
  if (!overrides) return make_error(std::string(kTestSettingsVariable) + ": " + overrides.message());
  PipeSettings& pipe = settings.service.pipe;
  if (overrides->pipe_request_limit_ms) pipe.request_limit = milliseconds(*overrides->pipe_request_limit_ms);
  if (overrides->pipe_max_instances) pipe.max_instances = *overrides->pipe_max_instances;
  if (overrides->pipe_other_peer_slots) pipe.other_peer_slots = *overrides->pipe_other_peer_slots;
  if (overrides->pipe_attempt_pause_ms) pipe.attempt_pause = milliseconds(*overrides->pipe_attempt_pause_ms);
  TimerSettings& timer = settings.service.timer;
  if (overrides->timer_cycle_ms) timer.cycle = milliseconds(*overrides->timer_cycle_ms);
  if (overrides->ui_alive_heartbeat_s)
    timer.alive_heartbeat = std::chrono::seconds(*overrides->ui_alive_heartbeat_s);
  if (overrides->ui_unresponsive_after_s)
    timer.unresponsive_after = std::chrono::seconds(*overrides->ui_unresponsive_after_s);
  if (overrides->alive_refresh_ms) timer.alive_refresh = milliseconds(*overrides->alive_refresh_ms);
  if (overrides->frozen_end_grace_s)
    settings.service.frozen_end_grace = std::chrono::seconds(*overrides->frozen_end_grace_s);
  if (overrides->eventlog_retry_ms)
    settings.service.start.eventlog_retry = milliseconds(*overrides->eventlog_retry_ms);
  UpdateSettings& update = settings.update;
  if (overrides->update_feed_url) update.feed_url = *overrides->update_feed_url;
  if (overrides->update_public_key) update.public_key = *overrides->update_public_key;
  if (overrides->update_tick_ms) update.tick = milliseconds(*overrides->update_tick_ms);
  if (overrides->update_deferral_s)
    update.deferral_window = std::chrono::seconds(*overrides->update_deferral_s);
  // A reference into the optional itself, so reset and assignment below change the returned
  // settings.
  std::optional<BackendConfig>& backend = settings.backend.config;
  if (overrides->backend_url) {
    // The empty text removes any backend, built-in or not.
    if (overrides->backend_url->empty()) {
      backend.reset();
    } else if (Status allowed = check_backend_address(*overrides->backend_url); !allowed) {
      return make_error(std::string(kTestSettingsVariable) + ": " + allowed.message());
    } else {
      backend = BackendConfig{*overrides->backend_url, backend ? backend->publishable_key : std::string()};
    }
  }
  // Runs after the address step, so a key given together with a new address lands on that new
  // backend; with no backend at all, a key alone changes nothing.
  if (overrides->backend_key && backend) backend->publishable_key = *overrides->backend_key;
  if (overrides->heartbeat_http_loopback)
    settings.heartbeat.http_loopback = *overrides->heartbeat_http_loopback;
  return settings;
}

}  // namespace vantoro::service
