/*
 * Answers the service manager's control requests with Windows error values. Zero means handled and
 * 120, the value win_error.h calls kErrorCallNotImplemented, means not handled.
 * service_control_handler dispatches on the control code and passes power and session events to
 * their own handlers. Those handlers record device events in the ledger kept in the context's
 * LedgerSlot, note gap causes in telemetry, wake the heartbeat, and send the stop signal. Each
 * member of the context is optional; a missing one, or a slot not yet filled, just skips that
 * step.
 */
#include "service/control.h"

#include <array>
#include <cstring>

#include "service/service_log.h"

namespace vantoro::service {
namespace {

// Returned when a control or event is handled or deliberately ignored.
constexpr std::uint32_t kNoError = 0;
// Returned for control codes and event types this handler does not know.
constexpr std::uint32_t kNotImplemented = 120;

namespace ctl {
constexpr std::uint32_t kStop = 0x1;
constexpr std::uint32_t kInterrogate = 0x4;
constexpr std::uint32_t kShutdown = 0x5;
constexpr std::uint32_t kPowerEvent = 0xD;
constexpr std::uint32_t kSessionChange = 0xE;
constexpr std::uint32_t kPreshutdown = 0xF;
constexpr std::uint32_t kTimeChange = 0x10;
}  // namespace ctl

namespace pbt {
constexpr std::uint32_t kQuerySuspend = 0x0;
constexpr std::uint32_t kQuerySuspendFailed = 0x2;
constexpr std::uint32_t kSuspend = 0x4;
constexpr std::uint32_t kResumeCritical = 0x6;
constexpr std::uint32_t kResumeSuspend = 0x7;
constexpr std::uint32_t kBatteryLow = 0x9;
constexpr std::uint32_t kPowerStatusChange = 0xA;
constexpr std::uint32_t kOemEvent = 0xB;
constexpr std::uint32_t kResumeAutomatic = 0x12;
constexpr std::uint32_t kPowerSettingChange = 0x8013;
}  // namespace pbt

namespace wts {
constexpr std::uint32_t kConsoleConnect = 1;
constexpr std::uint32_t kConsoleDisconnect = 2;
constexpr std::uint32_t kSessionLogon = 5;
constexpr std::uint32_t kSessionLogoff = 6;
constexpr std::uint32_t kSessionLock = 7;
constexpr std::uint32_t kSessionUnlock = 8;
constexpr std::uint32_t kLast = 11;
}  // namespace wts

// GUID_CONSOLE_DISPLAY_STATE {6FE69556-704A-47A0-8F24-C28D936FDA47} as it lies in memory.
constexpr std::array<std::uint8_t, 16> kConsoleDisplayState = {
    0x56, 0x95, 0xE6, 0x6F, 0x4A, 0x70, 0xA0, 0x47, 0x8F, 0x24, 0xC2, 0x8D, 0x93, 0x6F, 0xDA, 0x47};
// Values read by console_display_state. Any other value records no display event.
constexpr std::uint32_t kDisplayOff = 0;
constexpr std::uint32_t kDisplayOn = 1;

// Builds the value byte by byte, so the result is little-endian whatever the host byte order.
std::uint32_t read_u32_le(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// Reads the slot on each call. An event arriving before the ledger is filled is dropped.
void with_ledger(ControlContext& context, DeviceEvent event) {
  if (auto ledger = context.ledger_slot ? context.ledger_slot->get() : nullptr) {
    ledger_device_event(*ledger, event);
  }
}

// Telemetry and the heartbeat wake are each optional and used independently.
void note(ControlContext& context, std::string_view event_name) {
  if (context.telemetry) note_gap_cause(*context.telemetry, event_name);
  if (context.heartbeat_wake) context.heartbeat_wake->notify();
}

void send_stop(ControlContext& context) {
  if (context.stop) context.stop->send(true);
}

std::uint32_t on_power_event(ControlContext& context, std::uint32_t event_type,
                             std::span<const std::uint8_t> event_data) {
  switch (event_type) {
    // Both resume kinds are recorded as the same Resume event.
    case pbt::kResumeAutomatic:
    case pbt::kResumeSuspend:
      with_ledger(context, DeviceEvent::Resume);
      note(context, "power_resume");
      return kNoError;
    case pbt::kSuspend:
      with_ledger(context, DeviceEvent::Suspend);
      note(context, "power_suspend");
      return kNoError;
    // Only a console display change is recorded. Other power settings, or data too short to read,
    // still answer 0.
    case pbt::kPowerSettingChange:
      if (auto state = console_display_state(event_data)) {
        if (*state == kDisplayOff) with_ledger(context, DeviceEvent::DisplayOff);
        if (*state == kDisplayOn) with_ledger(context, DeviceEvent::DisplayOn);
      }
      return kNoError;
    // Power events that are known but not recorded are still answered as handled.
    case pbt::kQuerySuspend:
    case pbt::kQuerySuspendFailed:
    case pbt::kResumeCritical:
    case pbt::kBatteryLow:
    case pbt::kPowerStatusChange:
    case pbt::kOemEvent:
      return kNoError;
    default:
      return kNotImplemented;
  }
}

std::uint32_t on_session_change(ControlContext& context, std::uint32_t event_type) {
  switch (event_type) {
    case wts::kConsoleConnect:
      note(context, "console_connect");
      break;
    case wts::kConsoleDisconnect:
      note(context, "console_disconnect");
      break;
    case wts::kSessionLogon:
      with_ledger(context, DeviceEvent::Logon);
      break;
    case wts::kSessionLogoff:
      with_ledger(context, DeviceEvent::Logoff);
      break;
    case wts::kSessionLock:
      with_ledger(context, DeviceEvent::SessionLock);
      note(context, "session_lock");
      break;
    case wts::kSessionUnlock:
      with_ledger(context, DeviceEvent::SessionUnlock);
      note(context, "session_unlock");
      break;
    default:
      // Types 1 to 11 without a case above are answered 0; types outside that range get 120. For
      // example, 3 gives 0 and 12 gives 120.
      if (event_type < wts::kConsoleConnect || event_type > wts::kLast) return kNotImplemented;
      break;
  }
  return kNoError;
}

}  // namespace

// Only the first ledger is kept; later fills leave it unchanged.
void LedgerSlot::fill(std::shared_ptr<Ledger> ledger) {
  std::lock_guard lock(mutex_);
  if (!ledger_) ledger_ = std::move(ledger);
}

// The caller gets shared ownership, so the ledger stays alive while a handler uses it.
std::shared_ptr<Ledger> LedgerSlot::get() const {
  std::lock_guard lock(mutex_);
  return ledger_;
}

std::optional<std::uint32_t> console_display_state(std::span<const std::uint8_t> event_data) {
  // POWERBROADCAST_SETTING: the setting's GUID, the data length, then the data.
  constexpr std::size_t kGuidBytes = 16;
  constexpr std::size_t kHeaderBytes = kGuidBytes + 4;
  // Needs at least 24 bytes: the 16-byte GUID, the 4-byte length and a 4-byte value.
  if (event_data.size() < kHeaderBytes + 4) return std::nullopt;
  if (std::memcmp(event_data.data(), kConsoleDisplayState.data(), kGuidBytes) != 0) return std::nullopt;
  // The stated data length must cover the 4-byte value that is read next.
  if (read_u32_le(event_data.data() + kGuidBytes) < 4) return std::nullopt;
  // The value sits at bytes 20 to 23. Example: a matching GUID, length bytes 04 00 00 00 and data
  // 01 00 00 00 give 1, display on.
  return read_u32_le(event_data.data() + kHeaderBytes);
}

std::uint32_t service_control_handler(ControlContext& context, std::uint32_t control,
                                      std::uint32_t event_type, std::span<const std::uint8_t> event_data) {
  switch (control) {
    case ctl::kInterrogate:
      return kNoError;
    case ctl::kStop:
      // The stop is recorded in the ledger before it is logged and before the stop signal goes
      // out.
      if (auto ledger = context.ledger_slot ? context.ledger_slot->get() : nullptr)
        ledger_service_stop(*ledger);
      log_info("Stop-Signal empfangen.");
      send_stop(context);
      return kNoError;
    case ctl::kShutdown:
    case ctl::kPreshutdown:
      // Both shutdown controls are treated alike, and the clean stop is marked before the stop
      // signal is sent.
      with_ledger(context, DeviceEvent::SystemShutdown);
      log_info("Shutdown-Signal empfangen (System fährt herunter).");
      mark_clean_stop();
      send_stop(context);
      return kNoError;
    case ctl::kPowerEvent:
      return on_power_event(context, event_type, event_data);
    case ctl::kSessionChange:
      return on_session_change(context, event_type);
    // A time change is recorded through ledger_power_event and has no telemetry note.
    case ctl::kTimeChange:
      if (auto ledger = context.ledger_slot ? context.ledger_slot->get() : nullptr)
        ledger_power_event(*ledger);
      return kNoError;
    default:
      return kNotImplemented;
  }
}

}  // namespace vantoro::service
