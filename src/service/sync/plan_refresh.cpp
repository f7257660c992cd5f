/*
 * Fetches each enrolled account's plan from the backend function get_device_plan and stores every
 * good one in the ledger, and runs this repeatedly as a background task. fetch_plan sends the
 * device token, notes the clock tick before the call, and hands the reply to read_plan_reply.
 * read_plan_reply checks the reply's outcome, passes any server time to the clock, decodes the
 * "snapshot" member and validates it. refresh_plans_once logs a failed account and moves on to the
 * next. The task waits a fixed period after a full success and a growing failure wait otherwise.
 */
#include "service/sync/plan_refresh.h"

#include <utility>

#include "service/runtime/service_log.h"
#include "service/sync/backend_client.h"
#include "shared/json/json.h"
#include "shared/records/schedule.h"

namespace vantoro::service {

Result<records::StudentSnapshot> read_plan_reply(const json::Value& reply, Clock& clock,
                                                 std::uint64_t request_tick) {
  // The outcome is checked first, so a failed reply passes no server time to the clock.
  if (Status outcome = reply_outcome(reply); !outcome) return outcome.error();
  if (auto server_time = reply_server_time(reply)) observe_server_time(clock, *server_time, request_tick);
  const json::Value* member = reply.find("snapshot");
  // A missing "snapshot" member is decoded as null, so the reader reports its type error.
  auto snapshot = json::from_value<records::StudentSnapshot>(member != nullptr ? *member : json::Value());
  if (!snapshot) return snapshot.error();
  if (Status valid = records::validate_snapshot(*snapshot); !valid) return valid.error();
  return snapshot;
}

Result<records::StudentSnapshot> fetch_plan(platform::HttpClient& client, const BackendConfig& backend,
                                            std::string_view device_token, Clock& clock) {
  json::Object body;
  body.insert_or_assign("p_device_token", json::Value(device_token));
  // The tick is taken before the request, so the server time is matched against the moment the
  // request was sent.
  const std::uint64_t request_tick = tick_count_ms(clock.system);
  // The reply's time goes to the clock only once it has read as a reply.
  auto reply = call_backend_function(client, backend, "get_device_plan", body, nullptr);
  if (!reply) return reply.error();
  return read_plan_reply(*reply, clock, request_tick);
}

bool refresh_plans_once(platform::HttpClient& client, const BackendConfig& backend, Ledger& ledger) {
  bool all_fetched = true;
  for (const auto& [account, device_token] : enrolled_accounts(ledger)) {
    auto plan = fetch_plan(client, backend, device_token, *ledger.clock);
    // A failed account is logged and skipped, and the others are still fetched and stored.
    if (!plan) {
      log_error("[plan] Plan nicht geholt (" + account + "): " + plan.message());
      all_fetched = false;
      continue;
    }
    ledger_store_plan(ledger, account, *std::move(plan));
  }
  return all_fetched;
}

void refresh_plans_task(std::shared_ptr<Ledger> ledger, const BackendSettings& backend, StopReceiver stop,
                        platform::Clock& clock, PlanRefreshSettings settings) {
  if (!backend.config) return;
  auto made = backend_client_or_default(backend.limits.standard);
  // If the client cannot be made, it stays null and every turn counts as failed. The task then
  // keeps taking the growing failure wait until it is stopped.
  std::unique_ptr<platform::HttpClient> client = made ? *std::move(made) : nullptr;
  FailureWait failure_wait(settings.retry);
  while (true) {
    std::chrono::milliseconds wait = settings.period;
    if (client != nullptr && refresh_plans_once(*client, *backend.config, *ledger)) {
      // A full success restarts the failure waits from their first step.
      failure_wait.reset();
    } else {
      wait = failure_wait.take();
    }
    if (wait_for_task(clock, stop, ledger->plan_refresh_wake, wait) == TaskWaitEnd::Stop) return;
  }
}

}  // namespace vantoro::service
