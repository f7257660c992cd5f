#pragma once

#include <cstddef>
#include <memory>

#include "platform/clock.h"
#include "platform/http.h"
#include "service/presence/clock.h"
#include "service/presence/ledger.h"
#include "service/runtime/backend_config.h"
#include "service/runtime/stop_signal.h"
#include "service/runtime/task_runtime.h"
#include "service/sync/failure_wait.h"

// Sending the logbooks' new lines to the backend (ingest_device_log) and dropping what it acknowledged.
namespace vantoro::service {

inline constexpr std::size_t kUploadBatchLines = 500;

// Uploads at once, then after every wake-up of the ledger's upload; after a failed pass also when the
// failure wait has passed. Ends at the stop signal; without a backend at once, with an ERROR line. Its
// waits run on CLOCK.
void upload_logbook(std::shared_ptr<Ledger> ledger, const BackendSettings& backend, StopReceiver stop,
                    platform::Clock& clock = platform::system_clock(), RetryWaits waits = {});

// One pass over every open logbook whose account has a device token: its pending lines in batches of
// 500, each acknowledged batch pruned. True when every request succeeded (also when nothing was
// pending). Failures are logged; an account's later batches then wait for the next pass.
bool upload_logbook_once(platform::HttpClient& client, const BackendConfig& backend, Ledger& ledger,
                         Clock& clock);

// The last pass when the service stops: a client of the stop's limit (none can be made: no pass), the
// pass on RUNTIME, given up after OVERALL; an abandoned pass ends behind the stop at its client's limit.
void upload_logbook_at_stop(std::shared_ptr<Ledger> ledger, const BackendSettings& backend,
                            TaskRuntime& runtime, std::chrono::milliseconds overall);

}  // namespace vantoro::service
