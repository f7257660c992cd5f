// The logbook upload against the backend stand-in: batches, acknowledgements and pruning, failures, the
// task's waits on a fake clock and the bounded last pass at the stop.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "service/sync/backend_client.h"
#include "service/sync/logbook_upload.h"
#include "service/sync/sync_fixture.h"
#include "testing/eventually.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using vantoro::testing::eventually;
using vantoro::testing::logged;

// Fixture that signs in the account `lena` in SetUp, so its logbook has a device token and its
// lines get uploaded. Its helpers take `accounts_mutex` for each read or append of the ledger,
// because an upload pass may run on another thread at the same time.
class LogbookUploadTest : public testkit::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    // If the base SetUp stopped on a failed assertion, members such as `stand_in` may be unset,
    // and signing in would use them.
    if (HasFatalFailure()) return;
    sign_in("lena", lena);
  }

  // Appends lines to the account's logbook until COUNT lines are pending.
  void fill_pending(const std::string& account, std::size_t count) {
    // Recounts the pending lines before each append and stops once there are COUNT of them. If
    // COUNT or more are already pending, it appends nothing. Each entry holds the line count at
    // the moment it is appended, so no two entries are equal.
    std::lock_guard lock(ledger->accounts_mutex);
    Logbook& logbook = ledger->accounts.logbooks.at(account);
    while (pending(logbook) < count) {
      append_logbook(ledger->accounts, account,
                     records::SettingsEntry{{json::Value(static_cast<std::uint64_t>(logbook.lines.size()))}});
    }
  }
  void append_lines(const std::string& account, std::size_t count) {
    std::lock_guard lock(ledger->accounts_mutex);
    for (std::size_t i = 0; i < count; ++i) {
      append_logbook(ledger->accounts, account, records::SettingsEntry{{json::Value("neu")}});
    }
  }
  static std::size_t pending(const Logbook& logbook) {
    std::size_t count = 0;
    for (const LogbookLine line : logbook.lines) count += line.seq > logbook.acknowledged ? 1 : 0;
    return count;
  }
  // The seq of each line the logbook holds, and its acknowledged seq.
  std::vector<std::uint64_t> held_seqs(const std::string& account) {
    std::lock_guard lock(ledger->accounts_mutex);
    std::vector<std::uint64_t> seqs;
    for (const LogbookLine line : ledger->accounts.logbooks.at(account).lines) seqs.push_back(line.seq);
    return seqs;
  }
  std::uint64_t acknowledged(const std::string& account) {
    std::lock_guard lock(ledger->accounts_mutex);
    return ledger->accounts.logbooks.at(account).acknowledged;
  }

  // One upload pass over every account, using the fixture's default client and the ledger's own
  // clock.
  bool pass() { return upload_logbook_once(*client, backend(), *ledger, *ledger->clock); }

  // The seqs each ingest_device_log request carried, from the SKIP-th such request on.
  std::vector<std::vector<std::uint64_t>> sent_batches(std::size_t skip = 0) {
    std::vector<std::vector<std::uint64_t>> batches;
    const json::Array sent = requests("ingest_device_log");
    for (std::size_t i = skip; i < sent.size(); ++i) {
      const json::Value& request = sent[i];
      const json::Value& body = *request.find("json");
      EXPECT_EQ(*body.find("p_stream"), json::Value("service"));
      EXPECT_EQ(*body.find("p_device_token"), json::Value(*device_token_for(*ledger, lena)));
      std::vector<std::uint64_t> seqs;
      for (const json::Value& entry : *body.find("p_entries")->as_array()) {
        EXPECT_NE(entry.as_string(), nullptr) << "each entry is the line's text";
        if (entry.as_string() == nullptr) continue;
        seqs.push_back(*logbook_line_seq(*entry.as_string()));
      }
      batches.push_back(std::move(seqs));
    }
    return batches;
  }

  // The exact log line a failed pass writes for `lena`, with the error text placed before the
  // closing parenthesis.
  std::string failed_line(std::string_view error) const {
    return "[SERVICE][ERROR] [logbook] Upload fehlgeschlagen (" + lena + "): " + std::string(error) + "\n";
  }
};

// Both ends are inclusive, so (3, 5) gives {3, 4, 5}. A first above last gives an empty vector.
std::vector<std::uint64_t> seq_range(std::uint64_t first, std::uint64_t last) {
  std::vector<std::uint64_t> seqs;
  for (std::uint64_t seq = first; seq <= last; ++seq) seqs.push_back(seq);
  return seqs;
}

// 1234 pending lines give batches of 500, 500 and 234. Each batch's seqs must be consecutive and
// in order.
TEST_F(LogbookUploadTest, APassSendsEveryPendingLineInBatchesOf500AndPrunesEachAcknowledgedOne) {
  fill_pending(lena, 1234);
  const std::uint64_t first = held_seqs(lena).front();
  const std::uint64_t last = held_seqs(lena).back();
  // This holds only when the held lines are exactly the pending ones with consecutive seqs, which
  // the seq_range comparisons below rely on.
  ASSERT_EQ(last - first + 1, 1234u);

  // An empty capture means the pass logged nothing.
  EXPECT_EQ(logged([&] { EXPECT_TRUE(pass()); }), "");
  const auto batches = sent_batches();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0], seq_range(first, first + 499));
  EXPECT_EQ(batches[1], seq_range(first + 500, first + 999));
  EXPECT_EQ(batches[2], seq_range(first + 1000, last));
  EXPECT_EQ(held_seqs(lena), std::vector<std::uint64_t>{last})
      << "the last acknowledged line stays as anchor";
  EXPECT_EQ(acknowledged(lena), last);

  // Nothing pending: no request, and the pass counts as successful.
  EXPECT_TRUE(pass());
  EXPECT_EQ(sent_batches().size(), 3u);
}

// With "skip":1 the first ingest request is answered normally and the second gets HTTP 500. The
// first batch is acknowledged and pruned, and the pass stops before the third batch.
TEST_F(LogbookUploadTest, AFailedBatchStopsTheAccountsPassAndTheNextPassStartsThere) {
  fill_pending(lena, 1234);
  const std::uint64_t first = held_seqs(lena).front();
  const std::uint64_t last = held_seqs(lena).back();
  script(
      R"({"match":{"function":"ingest_device_log"},"reply":{"status":500,"json":{"message":"kaputt"}},"skip":1})");

  EXPECT_EQ(logged([&] { EXPECT_FALSE(pass()); }), failed_line("HTTP 500"));
  EXPECT_EQ(sent_batches().size(), 2u) << "the third batch waits";
  // first + 499 stays as the anchor of the acknowledged first batch.
  EXPECT_EQ(held_seqs(lena), seq_range(first + 499, last)) << "the first batch stays pruned";

  EXPECT_EQ(logged([&] { EXPECT_TRUE(pass()); }), "");
  // Skips the two requests of the failed pass, so only the retry's batches are compared.
  const auto batches = sent_batches(2);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0], seq_range(first + 500, first + 999));
  EXPECT_EQ(batches[1], seq_range(first + 1000, last));
  EXPECT_EQ(held_seqs(lena), std::vector<std::uint64_t>{last});
}

// A reply with a missing, negative, fractional, string or exponent "seq" still counts as success
// but acknowledges nothing. An "ok" that is not literally true fails, with the reply's "error" as
// its text or "unknown" when there is none.
TEST_F(LogbookUploadTest, RepliesThatAcknowledgeNothingPruneNothing) {
  struct Case {
    const char* reply;  // the body as is, so that 3.0 stays a fraction
    bool succeeds;
    const char* error;
  };
  const Case cases[] = {
      {R"({"ok":true})", true, ""},
      {R"({"ok":true,"seq":-1})", true, ""},
      {R"({"ok":true,"seq":3.0})", true, ""},
      {R"({"ok":true,"seq":"3"})", true, ""},
      {R"({"ok":true,"seq":1e1})", true, ""},
      {R"({"ok":false,"seq":99})", false, "unknown"},
      {R"({"ok":"true","seq":99,"error":"invalid_device"})", false, "invalid_device"},
  };
  fill_pending(lena, 3);
  const auto before = held_seqs(lena);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    script(R"({"match":{"function":"ingest_device_log"},"reply":{"status":200,)"
           R"("headers":{"content-type":"application/json"},"body":)" +
           json::to_string(json::Value(c.reply)) + "}}");
    const std::string log = logged([&] { EXPECT_EQ(pass(), c.succeeds); });
    EXPECT_EQ(log, c.succeeds ? "" : failed_line(c.error));
    EXPECT_EQ(held_seqs(lena), before);
    // The account was just opened, so nothing has been acknowledged yet.
    EXPECT_EQ(acknowledged(lena), 0u);
  }
  // The same lines go out again and are pruned once acknowledged.
  EXPECT_EQ(sent_batches().back(), before);
  EXPECT_TRUE(pass());
  EXPECT_EQ(sent_batches().back(), before);
  EXPECT_EQ(held_seqs(lena), std::vector<std::uint64_t>{before.back()});
}

// The reply is held until release("ack") and acknowledges a seq far beyond the batch. Two lines
// are appended while it is held. Pruning stops at the batch's last line, so the two new lines stay
// pending.
TEST_F(LogbookUploadTest, AnAcknowledgementBeyondTheBatchKeepsTheLinesAppendedMeanwhile) {
  fill_pending(lena, 4);
  const auto sent = held_seqs(lena);
  script(
      R"({"match":{"function":"ingest_device_log"},"reply":{"hold":"ack","json":{"ok":true,"seq":1000000}}})");
  // Runs the pass on another thread because it blocks on the held reply while the test appends
  // lines.
  auto running = std::async(std::launch::async, [&] { return pass(); });
  // Waits until the batch has been sent, so the lines appended next cannot be part of it.
  ASSERT_TRUE(eventually([&] { return requests("ingest_device_log").size() == 1; }));
  append_lines(lena, 2);
  ASSERT_TRUE(stand_in->release("ack").ok());
  EXPECT_TRUE(running.get());

  const auto held = held_seqs(lena);
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[0], sent.back());
  EXPECT_EQ(acknowledged(lena), sent.back());
  // The next pass sends only the two lines appended while the reply was held.
  EXPECT_TRUE(pass());
  EXPECT_EQ(sent_batches().back(), (std::vector<std::uint64_t>{held[1], held[2]}));
}

// `max`'s logbook is opened without a sign-in, so it has no device token. Its five lines are
// neither sent nor pruned, and the pass still succeeds.
TEST_F(LogbookUploadTest, AnAccountWithoutDeviceTokenIsNotUploaded) {
  ledger_open_logbook(*ledger, max);
  fill_pending(max, 5);
  fill_pending(lena, 2);
  const auto kept = held_seqs(max);
  EXPECT_EQ(logged([&] { EXPECT_TRUE(pass()); }), "");
  EXPECT_EQ(sent_batches().size(), 1u) << "only Lena's lines";
  EXPECT_EQ(held_seqs(max), kept);
  EXPECT_EQ(acknowledged(max), 0u);
}

// The task passes once at start. It then blocks on the fake clock; `wait_for_waiters(1)` waits
// until it is parked there.
TEST_F(LogbookUploadTest, TheTaskSendsAtStartThenOnlyWhenWokenAndRetriesAfterGrowingWaits) {
  fill_pending(lena, 2);
  auto [sender, stop] = make_stop_signal();
  BackendSettings settings{backend(), {}};
  std::thread task([&, stop = stop] { upload_logbook(ledger, settings, stop, clock); });
  ASSERT_TRUE(eventually([&] { return requests("ingest_device_log").size() == 1; })) << "a pass at start";
  ASSERT_TRUE(clock.wait_for_waiters(1));
  // Thirty hours pass with no request, so after a success only a wake-up starts a pass.
  clock.advance(std::chrono::hours(30));
  ASSERT_TRUE(clock.wait_for_waiters(1));
  EXPECT_EQ(requests("ingest_device_log").size(), 1u) << "no timer after a successful pass";

  // Failing passes: 30 s, then 60 s; a wake-up cuts the wait short.
  script(R"({"match":{"function":"ingest_device_log"},"reply":{"status":503,"body":""},"times":"always"})");
  append_lines(lena, 1);
  ledger->logbook_upload_wake.notify();
  ASSERT_TRUE(eventually([&] { return requests("ingest_device_log").size() == 2; }));
  for (const auto wait : {30s, 60s}) {
    const std::size_t before = requests("ingest_device_log").size();
    ASSERT_TRUE(clock.wait_for_waiters(1));
    // One second short of the failure wait gives no request, and the missing second gives exactly
    // one. That pins the waits at 30 s and then 60 s.
    clock.advance(wait - 1s);
    ASSERT_TRUE(clock.wait_for_waiters(1));
    EXPECT_EQ(requests("ingest_device_log").size(), before) << wait.count();
    clock.advance(1s);
    ASSERT_TRUE(eventually([&] { return requests("ingest_device_log").size() == before + 1; }))
        << wait.count();
  }
  ASSERT_TRUE(clock.wait_for_waiters(1));
  // Removes the failing script so the pass started by the next wake-up succeeds. The wake-up ends
  // the growing failure wait early.
  ASSERT_TRUE(stand_in->control("POST", "unscript", "{}").ok());
  ledger->logbook_upload_wake.notify();
  ASSERT_TRUE(eventually([&] { return held_seqs(lena).size() == 1; })) << "the wake-up's pass succeeds";

  // Sends the stop signal so the task's loop ends and the thread can be joined.
  sender.send(true);
  task.join();
}

// Every reply is held, so the last pass at stop can only end through its time limit. The test
// accepts 2.9 s up to, but not including, 6 s.
TEST_F(LogbookUploadTest, TheLastPassAtTheStopIsGivenUpAfterItsLimit) {
  fill_pending(lena, 2);
  script(R"({"match":{"function":"ingest_device_log"},"reply":{"hold":"stop"},"times":"always"})");
  auto runtime = TaskRuntime::create();
  const BackendSettings settings{backend(), {}};
  const auto started = std::chrono::steady_clock::now();
  (void)logged([&] { upload_logbook_at_stop(ledger, settings, *runtime, settings.limits.final_upload); });
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 2900ms);
  EXPECT_LT(took, 6s) << "about 3 s, with room for a loaded machine";
  EXPECT_EQ(requests("ingest_device_log").size(), 1u);
  (void)stand_in->release("stop");
  runtime->shutdown(5s);

  // Without a backend nothing is attempted.
  upload_logbook_at_stop(ledger, BackendSettings{}, *runtime, 3s);
  EXPECT_EQ(requests("ingest_device_log").size(), 1u);
}

}  // namespace
}  // namespace vantoro::service
