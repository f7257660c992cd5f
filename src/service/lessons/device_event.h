#pragma once

#include <cstdint>

namespace vantoro::service {

// What the control handler hands to the ledger; the numeric codes are fixed.
enum class DeviceEvent : std::uint8_t {
  SessionLock = 0,
  SessionUnlock = 1,
  DisplayOff = 2,
  DisplayOn = 3,
  Suspend = 4,
  Resume = 5,
  SessionLogoff = 6,
  SessionLogon = 7,
  Shutdown = 8,
};

}  // namespace vantoro::service
