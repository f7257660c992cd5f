#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/service_control.h"
#include "service/core/stop_acceptance.h"
#include "service/presence/ledger.h"
#include "service/runtime/stop_signal.h"
#include "service/sync/telemetry.h"

namespace vantoro::service {

// Write-once cell for the shared ledger: empty while the start-up reconciliation runs.
class LedgerSlot {
 public:
  void fill(std::shared_ptr<Ledger> ledger);
  std::shared_ptr<Ledger> get() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Ledger> ledger_;
};

// What the control handler holds for the rest of the process.
struct ControlContext {
  std::shared_ptr<LedgerSlot> ledger_slot;
  std::optional<StopSender> stop;
  std::shared_ptr<TelemetryState> telemetry;
  std::shared_ptr<WakeSignal> heartbeat_wake;
  // Refuses a Stop that arrives while a session runs (one may have begun after the last status report).
  std::shared_ptr<StopAcceptance> stop_acceptance;
};

// Answers one control of the service manager: 0 for what it handles, 1052 for a Stop during a session, 120
// for the rest.
std::uint32_t service_control_handler(ControlContext& context, std::uint32_t control,
                                      std::uint32_t event_type, const platform::ControlData& data);

}  // namespace vantoro::service
