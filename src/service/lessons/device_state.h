#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "service/lessons/device_event.h"
#include "service/lessons/lesson_state.h"
#include "shared/time/instant.h"

// The device's state (locked, signed out, display off, suspended, shutting down) as device-idle phases, and
// the protection status as watched lapses that become "protection_off" facts after their grace.
namespace vantoro::service {

// The idle reason the device flags give, by priority; none while the device is in use.
std::optional<std::string_view> device_idle_reason(const LessonRuntime& runtime);

// Changes the device flags by EVENT and begins or ends the idle phase they give.
LedgerEntries apply_device_state_event(LedgerState& state, DeviceEvent event, time::Instant now);

// Begins or ends the idle phase as the flags give it at NOW; a running phase keeps its own reason.
LedgerEntries settle_device_idle(LedgerState& state, time::Instant now);

// Begins a device-idle phase at NOW unless one is running.
LedgerEntries begin_device_idle(LedgerState& state, time::Instant now, std::string_view reason);

// Ends the running device-idle phase at T.
LedgerEntries end_device_idle(LedgerState& state, time::Instant t);

// Watches the lapses that STATUS shows during an active participation and records those past their grace.
LedgerEntries record_protection_lapse(LedgerState& state, const ProtectionStatus& status, time::Instant now);

// One lapse reason: watched while CONDITION holds, its fact opened once GRACE_SECONDS have passed.
LedgerEntries update_lapse(LedgerState& state, std::string_view reason, bool condition,
                           std::int64_t grace_seconds, time::Instant now);

// An orderly stop: notes the stop time and leaves the participation with an open "vantoro_stopped" fact.
LedgerEntries close_on_service_stop(LedgerState& state, time::Instant now);

}  // namespace vantoro::service
