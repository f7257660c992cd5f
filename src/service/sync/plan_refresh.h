#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/clock.h"
#include "platform/http.h"
#include "service/presence/clock.h"
#include "service/presence/ledger.h"
#include "service/runtime/backend_config.h"
#include "service/runtime/stop_signal.h"
#include "service/sync/failure_wait.h"
#include "shared/json/value.h"
#include "shared/records/plan.h"
#include "shared/result.h"

// Fetching each enrolled account's plan from the backend (get_device_plan) into the ledger's plan cache.
namespace vantoro::service {

struct PlanRefreshSettings {
  // Between refreshes in which every fetch succeeded.
  std::chrono::milliseconds period{std::chrono::hours(1)};
  RetryWaits retry;
};

// Refreshes at once, then after each period, the growing failure wait or a wake-up of the ledger's plan
// refresh, until the stop signal; without a backend it ends at once. Its waits run on CLOCK.
void refresh_plans_task(std::shared_ptr<Ledger> ledger, const BackendSettings& backend, StopReceiver stop,
                        platform::Clock& clock = platform::system_clock(), PlanRefreshSettings settings = {});

// One refresh of every enrolled account, each good plan stored; failures are logged. True when every fetch
// succeeded (also when no account is enrolled).
bool refresh_plans_once(platform::HttpClient& client, const BackendConfig& backend, Ledger& ledger);

// The plan of the account whose device this DEVICE_TOKEN names. Errors: the backend client's texts and
// read_plan_reply's.
Result<records::StudentSnapshot> fetch_plan(platform::HttpClient& client, const BackendConfig& backend,
                                            std::string_view device_token, Clock& clock);

// A get_device_plan reply: its "server_time" goes to CLOCK against REQUEST_TICK; the error is the reply's
// "error" (else "unknown"), the reader's text for the snapshot, or validate_snapshot's.
Result<records::StudentSnapshot> read_plan_reply(const json::Value& reply, Clock& clock,
                                                 std::uint64_t request_tick);

}  // namespace vantoro::service
