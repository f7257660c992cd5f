#pragma once

#include <memory>
#include <mutex>

#include "service/device_event.h"

namespace vantoro::service {

// The presence ledger: lessons, presence facts, logbooks and the clock reference. This build
// keeps no presence state yet, so every operation below leaves the ledger as it is.
struct Ledger {
  std::mutex mutex;
};

// Reconstructs what happened while the service was not running and returns the ledger.
std::shared_ptr<Ledger> reconcile_at_start();

void ledger_device_event(Ledger& ledger, DeviceEvent event);
void ledger_service_stop(Ledger& ledger);
void ledger_power_event(Ledger& ledger);
void ledger_tick(Ledger& ledger);
// True while a lesson participation is current.
bool ledger_flag(Ledger& ledger);

}  // namespace vantoro::service
