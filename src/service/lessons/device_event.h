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
  Logoff = 6,
  Logon = 7,
  SystemShutdown = 8,
};

}  // namespace vantoro::service
