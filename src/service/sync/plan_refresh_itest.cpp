// The plan refresh against the backend stand-in: what is stored, what is logged, and the task's waits on a
// fake clock.
#include <gtest/gtest.h>

#include <thread>

#include "service/sync/backend_client.h"
#include "service/sync/plan_refresh.h"
#include "service/sync/sync_fixture.h"
#include "testing/eventually.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using vantoro::testing::eventually;
using vantoro::testing::logged;

// Fixture with no account signed in, so each test signs in the accounts it needs. A task started
// with start_task is stopped and joined in TearDown.
class PlanRefreshTest : public testkit::SyncTest {
 protected:
  bool refresh() { return refresh_plans_once(*client, backend(), *ledger); }

  std::size_t fetches() { return requests("get_device_plan").size(); }

  std::string failed_line(const std::string& account, std::string_view error) const {
    return "[SERVICE][ERROR] [plan] Plan nicht geholt (" + account + "): " + std::string(error) + "\n";
  }

  // The reply is scripted only for this account's device token. TIMES is inserted as raw JSON, so
  // a caller passes `"always"` with its quotes or a number such as the default 1.
  void script_for(const std::string& account, std::string_view reply, std::string_view times = "1") {
    script(R"({"match":{"function":"get_device_plan","device":")" + *device_token_for(*ledger, account) +
           R"("},"reply":)" + std::string(reply) + R"(,"times":)" + std::string(times) + "}");
  }

  // Starts the task on the fake clock; stops and joins it when the test ends.
  void start_task() {
    auto [sender, receiver] = make_stop_signal();
    stop_sender = std::make_unique<StopSender>(std::move(sender));
    task = std::thread([this, stop = receiver] {
      refresh_plans_task(ledger, BackendSettings{backend(), {}}, stop, clock);
    });
  }
  // The task loops until the stop signal arrives, so sending it first keeps join from blocking
  // forever.
  void TearDown() override {
    if (stop_sender) stop_sender->send(true);
    if (task.joinable()) task.join();
  }

  // The task's next refresh comes after WAIT: not a second earlier.
  void expect_next_refresh_after(std::chrono::seconds wait) {
    const std::size_t before = fetches();
    ASSERT_TRUE(clock.wait_for_waiters(1));
    clock.advance(wait - 1s);
    ASSERT_TRUE(clock.wait_for_waiters(1));
    EXPECT_EQ(fetches(), before) << "not before " << wait.count() << " s";
    clock.advance(1s);
    ASSERT_TRUE(eventually([&] { return fetches() > before; })) << "after " << wait.count() << " s";
  }

  std::unique_ptr<StopSender> stop_sender;
  std::thread task;
};

TEST_F(PlanRefreshTest, EachEnrolledAccountsPlanIsStoredAndAFailureSparesTheOthers) {
  sign_in("lena", lena);
  sign_in("max", max);
  // The test expects accounts to be fetched in ascending id order, so the scripted one-time
  // failure falls on the lower id.
  const std::string first = std::min(lena, max);
  const std::string second = std::max(lena, max);
  script_for(first, R"({"status":502,"body":"Bad Gateway"})");

  EXPECT_EQ(logged([&] { EXPECT_FALSE(refresh()); }), failed_line(first, "HTTP 502"));
  EXPECT_FALSE(plan_for_student(*ledger, first));
  const auto stored = plan_for_student(*ledger, second);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored->find("schema_version"), json::Value(1));

  EXPECT_EQ(logged([&] { EXPECT_TRUE(refresh()); }), "");
  EXPECT_TRUE(plan_for_student(*ledger, first));
  const auto sent = requests("get_device_plan");
  // Two refreshes of two accounts give four requests, and the first of them is the failed one.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(*sent[0].find("body")->as_string(),
            R"({"p_device_token":")" + *device_token_for(*ledger, first) + R"("})");
}

// Every bad reply logs one line with the reader's, validator's or reply's error and keeps the plan
// already cached. A wrong schema version and a schedule with a different class_id are built from a
// copy of the cached plan.
TEST_F(PlanRefreshTest, ABadReplyIsOneLineAndTheCachedPlanStays) {
  sign_in("lena", lena);
  ASSERT_TRUE(refresh());
  const auto cached = plan_for_student(*ledger, lena);
  ASSERT_TRUE(cached);
  json::Value version_two = *cached;
  version_two.as_object()->insert_or_assign("schema_version", json::Value(2));
  json::Value foreign_class = *cached;
  foreign_class.as_object()
      ->at("schedules")
      .as_array()
      ->at(0)
      .as_object()
      ->insert_or_assign("class_id", json::Value("fremd"));
  struct Case {
    std::string reply;
    std::string error;
  };
  const Case cases[] = {
      {R"({"ok":true})", "invalid type: null, expected struct StudentSnapshot"},
      {R"({"ok":true,"snapshot":"plan"})", "invalid type: string \"plan\", expected struct StudentSnapshot"},
      {R"({"ok":true,"snapshot":)" + json::to_string(version_two) + "}", "Unsupported snapshot version"},
      {R"({"ok":true,"snapshot":)" + json::to_string(foreign_class) + "}", "Invalid schedule data"},
      {R"({"ok":false})", "unknown"},
      {R"({"ok":false,"error":"invalid_device"})", "invalid_device"},
      {R"(["ok"])", "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // Each case's reply is scripted for one request only.
    script_for(lena, R"({"json":)" + c.reply + "}");
    EXPECT_EQ(logged([&] { EXPECT_FALSE(refresh()); }), failed_line(lena, c.error));
    EXPECT_EQ(plan_for_student(*ledger, lena), cached);
  }
}

TEST_F(PlanRefreshTest, TheTaskWaitsAnHourAfterSuccessAndLongerEachTimeWhileFailing) {
  sign_in("lena", lena);
  (void)ledger->plan_refresh_wake.take_pending();
  script_for(lena, R"({"status":500,"body":""})", R"("always")");
  (void)logged([&] {
    start_task();
    ASSERT_TRUE(eventually([&] { return fetches() == 1; })) << "a refresh at start";
    // While every fetch fails, the wait doubles from 30 s and is capped at 300 s.
    for (const auto wait : {30s, 60s, 120s, 240s, 300s, 300s}) expect_next_refresh_after(wait);
  });
  // Once the script is removed, the refresh after the next 300 s wait succeeds, and the waits
  // after it are an hour.
  ASSERT_TRUE(stand_in->control("POST", "unscript", "{}").ok());
  expect_next_refresh_after(300s);
  ASSERT_TRUE(eventually([&] { return plan_for_student(*ledger, lena).has_value(); }));
  expect_next_refresh_after(3600s);
  expect_next_refresh_after(3600s);
}

// The refresh at start has no enrolled account, so it sends nothing and counts as a success. The
// next one waits the full hour.
TEST_F(PlanRefreshTest, WithoutAccountsNothingIsSentUntilTheHourOrASignIn) {
  start_task();
  ASSERT_TRUE(clock.wait_for_waiters(1));
  // An account known without a sign-in's wake-up waits for the next hour.
  {
    std::lock_guard lock(ledger->accounts_mutex);
    ledger->accounts.device_tokens.emplace(max, std::string(64, 'f'));
  }
  expect_next_refresh_after(3600s);
  EXPECT_EQ(fetches(), 1u);

  // A sign-in wakes the task at once; the unknown device still fails.
  ASSERT_TRUE(clock.wait_for_waiters(1));
  (void)logged([&] {
    sign_in("lena", lena);
    // The wake-up's refresh fetches both accounts. Together with the earlier failed fetch that
    // makes three requests, and `lena`'s plan is stored.
    ASSERT_TRUE(eventually([&] { return plan_for_student(*ledger, lena).has_value() && fetches() == 3; }));
  });
}

TEST_F(PlanRefreshTest, WithoutBackendTheTaskEndsAtOnceAndSilently) {
  // Without a backend configuration the task returns before logging or waiting.
  auto [sender, stop] = make_stop_signal();
  EXPECT_EQ(logged([&, stop = stop] { refresh_plans_task(ledger, BackendSettings{}, stop, clock); }), "");
}

}  // namespace
}  // namespace vantoro::service
