/*
 * Each pass collects every logbook's unacknowledged lines under the ledger's accounts mutex, cut
 * into batches of up to kUploadBatchLines. The batches are sent to ingest_device_log without that
 * lock, and each logbook is pruned up to the acknowledged seq. upload_logbook repeats passes:
 * after a success it waits only for a wake-up or the stop; after a failure it also waits for the
 * failure wait's next interval. upload_logbook_at_stop runs one pass on the task runtime and waits
 * at most OVERALL for it.
 */
#include "service/sync/logbook_upload.h"

#include <algorithm>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/runtime/service_log.h"
#include "service/sync/backend_client.h"

namespace vantoro::service {
namespace {

// No timer runs after a successful pass; the wait is only cut into long stretches.
constexpr std::chrono::milliseconds kIdleStretch = std::chrono::hours(24);

struct Batch {
  json::Array lines;
  // The seq of the batch's last line, which caps the pruning.
  std::uint64_t last_seq = 0;
};

struct UploadItem {
  std::string account;
  std::string device_token;
  std::vector<Batch> batches;
};

std::vector<Batch> pending_batches(const Logbook& logbook) {
  std::vector<Batch> batches;
  for (const LogbookLine line : logbook.lines) {
    if (line.seq <= logbook.acknowledged) continue;
    // A new batch starts when the last one holds 500 lines, so 1200 pending lines go out as 500,
    // 500 and 200.
    if (batches.empty() || batches.back().lines.size() == kUploadBatchLines) batches.emplace_back();
    batches.back().lines.emplace_back(std::string(line.text));
    batches.back().last_seq = line.seq;
  }
  return batches;
}

// What is pending now; lines appended later wait for the next pass.
std::vector<UploadItem> collect_items(Ledger& ledger) {
  std::vector<UploadItem> items;
  // The lock covers only the copying; the network requests run without it.
  std::lock_guard lock(ledger.accounts_mutex);
  for (const auto& [account, logbook] : ledger.accounts.logbooks) {
    const auto token = ledger.accounts.device_tokens.find(account);
    // Accounts without a device token are skipped, and their lines stay pending.
    if (token == ledger.accounts.device_tokens.end()) continue;
    auto batches = pending_batches(logbook);
    if (batches.empty()) continue;
    items.push_back(UploadItem{account, token->second, std::move(batches)});
  }
  return items;
}

// The "seq" of a reply when it is a JSON integer of 0 or more.
std::optional<std::uint64_t> acknowledged_seq(const json::Value& reply) {
  const json::Value* seq = reply.find("seq");
  if (seq == nullptr || seq->as_number() == nullptr) return std::nullopt;
  // Only a number of the Unsigned kind counts; anything else yields no prune.
  if (seq->as_number()->kind() != json::Number::Kind::Unsigned) return std::nullopt;
  return seq->as_number()->as_unsigned();
}

Status send_batch(platform::HttpClient& client, const BackendConfig& backend, Ledger& ledger, Clock& clock,
                  const UploadItem& item, const Batch& batch) {
  json::Object body;
  body.insert_or_assign("p_device_token", json::Value(item.device_token));
  body.insert_or_assign("p_entries", json::Value(batch.lines));
  body.insert_or_assign("p_stream", json::Value("service"));
  auto reply = call_backend_function(client, backend, "ingest_device_log", body, &clock);
  if (!reply) return reply.error();
  if (Status outcome = reply_outcome(*reply); !outcome) return outcome;
  // A successful reply without a usable seq prunes nothing, so those lines go out again in the
  // next pass.
  if (const auto seq = acknowledged_seq(*reply)) {
    // An acknowledgement beyond this batch would also drop lines appended since, which were never sent.
    const std::uint64_t prune_to = std::min(*seq, batch.last_seq);
    std::lock_guard lock(ledger.accounts_mutex);
    prune_logbook(ledger.accounts, item.account, prune_to);
  }
  return {};
}

}  // namespace

bool upload_logbook_once(platform::HttpClient& client, const BackendConfig& backend, Ledger& ledger,
                         Clock& clock) {
  bool all_sent = true;
  for (const UploadItem& item : collect_items(ledger)) {
    for (const Batch& batch : item.batches) {
      if (Status sent = send_batch(client, backend, ledger, clock, item, batch); !sent) {
        log_error("[logbook] Upload fehlgeschlagen (" + item.account + "): " + sent.message());
        all_sent = false;
        // The rest of this account's batches wait for the next pass; other accounts are still
        // tried.
        break;
      }
    }
  }
  return all_sent;
}

void upload_logbook(std::shared_ptr<Ledger> ledger, const BackendSettings& backend, StopReceiver stop,
                    platform::Clock& clock, RetryWaits waits) {
  if (!backend.config) {
    log_info("[logbook] Kein Backend eingebaut, Upload aus.");
    return;
  }
  auto made = backend_client_or_default(backend.limits.standard);
  // Without a client, every pass counts as failed, so the task keeps retrying on the failure wait.
  std::unique_ptr<platform::HttpClient> client = made ? *std::move(made) : nullptr;
  FailureWait failure_wait(waits);
  while (true) {
    const bool sent =
        client != nullptr && upload_logbook_once(*client, *backend.config, *ledger, *ledger->clock);
    TaskWaitEnd end = TaskWaitEnd::Period;
    if (sent) {
      failure_wait.reset();
      // Expiry of the 24 h stretch only starts another wait, so after a success only a wake-up or
      // the stop ends the loop.
      do {
        end = wait_for_task(clock, stop, ledger->logbook_upload_wake, kIdleStretch);
      } while (end == TaskWaitEnd::Period);
    } else {
      end = wait_for_task(clock, stop, ledger->logbook_upload_wake, failure_wait.take());
    }
    if (end == TaskWaitEnd::Stop) return;
  }
}

void upload_logbook_at_stop(std::shared_ptr<Ledger> ledger, const BackendSettings& backend,
                            TaskRuntime& runtime, std::chrono::milliseconds overall) {
  if (!backend.config) return;
  auto made = make_backend_client(backend.limits.final_upload);
  if (!made) return;
  // The client and the promise are shared with the spawned pass, which keeps them alive when this
  // function returns after OVERALL.
  std::shared_ptr<platform::HttpClient> client = *std::move(made);
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  const bool started = runtime.spawn([ledger = std::move(ledger), config = *backend.config, client, done] {
    (void)upload_logbook_once(*client, config, *ledger, *ledger->clock);
    done->set_value();
  });
  // When the spawn fails there is nothing to wait for.
  if (started) finished.wait_for(overall);
}

}  // namespace vantoro::service
