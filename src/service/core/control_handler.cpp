/*
 * Translates the service manager's controls into the service's own reactions. Stop and shutdown
 * raise the stop signal, power and session events become ledger device events and telemetry notes
 * that also wake the heartbeat, and a time change asks the ledger to check for a jump. Everything
 * the handler uses arrives through ControlContext, where each part may be absent; the ledger comes
 * through the write-once LedgerSlot. Controls that arrive before the start-up reconciliation fills
 * the slot are still answered, only without ledger entries. A return of 0 means handled, 120 means
 * not implemented.
 */
#include "service/core/control_handler.h"

#include <algorithm>
#include <cctype>

#include "platform/win_error.h"
#include "service/presence/ledger_tick.h"
#include "service/runtime/service_log.h"

namespace vantoro::service {
namespace {

constexpr std::uint32_t kNoError = 0;
constexpr std::uint32_t kNotImplemented = 120;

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

constexpr std::uint32_t kDisplayOff = 0;
constexpr std::uint32_t kDisplayOn = 1;

// Braces are stripped only when both are present and the length fits exactly. Each remaining
// character is then upper-cased and compared with the constant as given, and a length mismatch
// fails. So a braced lower-case form matches just like the bare upper-case one.
bool is_console_display_state(std::string_view guid) {
  std::string_view expected = platform::kConsoleDisplayStateGuid;
  if (guid.size() == expected.size() + 2 && guid.front() == '{' && guid.back() == '}') {
    guid = guid.substr(1, guid.size() - 2);
  }
  return std::equal(guid.begin(), guid.end(), expected.begin(), expected.end(),
                    [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
}

// Does nothing while the slot is absent or still empty. get() returns a shared_ptr, so the ledger
// stays alive for the call even outside the slot's lock.
void with_ledger(ControlContext& context, DeviceEvent event) {
  if (auto ledger = context.ledger_slot ? context.ledger_slot->get() : nullptr) {
    ledger_device_event(*ledger, event);
  }
}

// Each noted event records a gap cause in telemetry and signals the heartbeat's wake, each only
// when that part of the context is present.
void note(ControlContext& context, std::string_view event_name) {
  if (context.telemetry) note_gap_cause(*context.telemetry, event_name);
  if (context.heartbeat_wake) context.heartbeat_wake->notify();
}

void send_stop(ControlContext& context) {
  if (context.stop) context.stop->send(true);
}

std::uint32_t on_power_event(ControlContext& context, std::uint32_t event_type,
                             const platform::ControlData& data) {
  // Resume and suspend reach both the ledger and telemetry, while display changes reach only the
  // ledger. The other listed types are acknowledged with 0 and change nothing; any unlisted type
  // returns 120.
  switch (event_type) {
    case pbt::kResumeAutomatic:
    case pbt::kResumeSuspend:
      with_ledger(context, DeviceEvent::Resume);
      note(context, "power_resume");
      return kNoError;
    case pbt::kSuspend:
      with_ledger(context, DeviceEvent::Suspend);
      note(context, "power_suspend");
      return kNoError;
    case platform::kPowerSettingChange:
      // Only the console display GUID counts: value 0 records DisplayOff and 1 records DisplayOn.
      // Any other value or GUID still returns 0 with nothing recorded.
      if (is_console_display_state(data.power_setting_guid)) {
        if (data.power_setting_value == kDisplayOff) with_ledger(context, DeviceEvent::DisplayOff);
        if (data.power_setting_value == kDisplayOn) with_ledger(context, DeviceEvent::DisplayOn);
      }
      return kNoError;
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
  // Logon and logoff go to the ledger only, console connect and disconnect to telemetry only, and
  // lock and unlock to both.
  switch (event_type) {
    case wts::kConsoleConnect:
      note(context, "console_connect");
      break;
    case wts::kConsoleDisconnect:
      note(context, "console_disconnect");
      break;
    case wts::kSessionLogon:
      with_ledger(context, DeviceEvent::SessionLogon);
      break;
    case wts::kSessionLogoff:
      with_ledger(context, DeviceEvent::SessionLogoff);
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
      // Types inside 1..11 that have no case, for example 3, are acknowledged with 0; 0 and
      // anything above 11 get 120.
      if (event_type < wts::kConsoleConnect || event_type > wts::kLast) return kNotImplemented;
      break;
  }
  return kNoError;
}

}  // namespace

// The first fill wins: a later call leaves the stored ledger in place, so a holder of get() never
// sees it swapped.
void LedgerSlot::fill(std::shared_ptr<Ledger> ledger) {
  std::lock_guard lock(mutex_);
  if (!ledger_) ledger_ = std::move(ledger);
}

std::shared_ptr<Ledger> LedgerSlot::get() const {
  std::lock_guard lock(mutex_);
  return ledger_;
}

std::uint32_t service_control_handler(ControlContext& context, std::uint32_t control,
                                      std::uint32_t event_type, const platform::ControlData& data) {
  switch (control) {
    case platform::kControlInterrogate:
      return kNoError;
    case platform::kControlStop:
      // Without a StopAcceptance every Stop is accepted. With one, a refusal returns
      // kErrorInvalidServiceControl and touches neither the ledger nor the stop signal.
      if (context.stop_acceptance && !context.stop_acceptance->accepts_stop()) {
        log_info("Stop-Signal abgelehnt: Eine Session läuft.");
        return platform::kErrorInvalidServiceControl;
      }
      // The ledger records the service stop before the stop signal goes out. A plain Stop writes
      // no clean-stop mark, unlike shutdown.
      if (auto ledger = context.ledger_slot ? context.ledger_slot->get() : nullptr)
        ledger_service_stop(*ledger);
      log_info("Stop-Signal empfangen.");
      send_stop(context);
      return kNoError;
    case platform::kControlShutdown:
    case platform::kControlPreshutdown:
      // Shutdown and preshutdown skip the acceptance check. The clean-stop mark is written before
      // the stop signal, and a failure to write it is ignored.
      with_ledger(context, DeviceEvent::Shutdown);
      log_info("Shutdown-Signal empfangen (System fährt herunter).");
      (void)mark_clean_stop();
      send_stop(context);
      return kNoError;
    case platform::kControlPowerEvent:
      return on_power_event(context, event_type, data);
    case platform::kControlSessionChange:
      return on_session_change(context, event_type);
    case platform::kControlTimeChange:
      // The logbook's times come from the wall clock, so a clock set by hand must show in it: the ledger
      // compares the new time with its monotonic reference and records a jump.
      if (auto ledger = context.ledger_slot ? context.ledger_slot->get() : nullptr)
        ledger_time_change(*ledger);
      return kNoError;
    default:
      return kNotImplemented;
  }
}

}  // namespace vantoro::service
