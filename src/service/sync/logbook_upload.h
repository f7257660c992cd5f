#pragma once

#include <memory>

#include "service/presence/ledger.h"
#include "service/runtime/backend_config.h"
#include "service/runtime/stop_signal.h"

namespace vantoro::service {

// Uploads new logbook entries until the stop signal changes; without a backend it ends at once.
void upload_logbook(std::shared_ptr<Ledger> ledger, const BackendSettings& backend, StopReceiver stop);

// One upload round of the console account's logbook; logs its own failures.
void upload_logbook_once(Ledger& ledger, const BackendConfig& backend);

}  // namespace vantoro::service
