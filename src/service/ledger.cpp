/*
 * Each ledger operation takes the ledger's mutex and releases it without touching any state;
 * reconcile_at_start hands out a fresh ledger, and ledger_flag always answers false.
 */
#include "service/ledger.h"

namespace vantoro::service {

std::shared_ptr<Ledger> reconcile_at_start() { return std::make_shared<Ledger>(); }

void ledger_device_event(Ledger& ledger, DeviceEvent) { std::lock_guard lock(ledger.mutex); }

void ledger_service_stop(Ledger& ledger) { std::lock_guard lock(ledger.mutex); }

void ledger_power_event(Ledger& ledger) { std::lock_guard lock(ledger.mutex); }

void ledger_tick(Ledger& ledger) { std::lock_guard lock(ledger.mutex); }

bool ledger_flag(Ledger& ledger) {
  std::lock_guard lock(ledger.mutex);
  return false;
}

}  // namespace vantoro::service
