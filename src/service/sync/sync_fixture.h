#pragma once

// A ledger in a fresh root on a fake clock, with students seeded at the backend stand-in and signed in on
// this device. Header only: shared by the background sync's tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/registry.h"
#include "service/lessons/accounts.h"
#include "service/presence/ledger.h"
#include "service/presence/reconcile.h"
#include "shared/json/json.h"
#include "testing/backend_standin.h"
#include "testing/fake_clock.h"
#include "testing/log_capture.h"
#include "testing/temp_root.h"

namespace vantoro::service::testkit {

// Two students of one class with a Monday lesson 08:00-08:45 in Zurich.
inline constexpr std::string_view kSyncSeed = R"({
  "students": [
    {"key": "lena", "email": "lena.meier@schule.example.ch", "first_name": "Lena", "last_name": "Meier"},
    {"key": "max", "email": "max.muster@schule.example.ch", "first_name": "Max", "last_name": "Muster"}],
  "teacher_profiles": [{"key": "profile", "id": "mathe-fokus", "name": "Mathe", "app_mode": "allowlist",
                        "app_exceptions": ["winword.exe"], "web_mode": "blocklist", "web_blocked": ["games.example"]}],
  "classes": [{"key": "class", "name": "Mathe 3b", "color": "blue", "teacher": "Frau Keller"}],
  "class_memberships": [{"class_id": "class", "student_id": "lena"}, {"class_id": "class", "student_id": "max"}],
  "class_schedules": [{"key": "rule", "class_id": "class", "profile_id": "profile", "day": 1,
                       "start_time": "08:00", "end_time": "08:45", "timezone": "Europe/Zurich"}]
})";

class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = vantoro::testing::BackendStandIn::start();
    ASSERT_TRUE(started.ok()) << started.message();
    stand_in = std::move(*started);
    auto seeded = stand_in->seed(kSyncSeed);
    ASSERT_TRUE(seeded.ok()) << seeded.message();
    seed = *seeded;
    lena = vantoro::testing::BackendStandIn::id_of(seed, "lena").value_or("");
    max = vantoro::testing::BackendStandIn::id_of(seed, "max").value_or("");
    ledger = reconcile_at_start(clock, *registry);
    auto made = platform::make_http_client({});
    ASSERT_TRUE(made.ok()) << made.message();
    client = std::move(*made);
  }

  BackendConfig backend() const { return BackendConfig{stand_in->url(), stand_in->publishable_key()}; }

  // Opens the student's logbook and enrols this device for the account, as RegisterAccount does.
  void sign_in(std::string_view key, const std::string& account) {
    ledger_open_logbook(*ledger, account);
    auto system = ledger_sign_in(ledger);
    const std::string token = vantoro::testing::BackendStandIn::access_token(seed, key).value_or("");
    (void)vantoro::testing::logged([&] {
      sign_in_account(*system, backend(), {}, SignInRequest{account, token, std::nullopt});
    });
    ASSERT_TRUE(device_token_for(*ledger, account)) << "signed in " << key;
  }

  // The requests of FUNCTION received from index SINCE on.
  json::Array requests(std::string_view function, std::uint64_t since = 0) {
    auto recorded = stand_in->requests(function, since);
    EXPECT_TRUE(recorded.ok()) << recorded.message();
    return recorded.ok() && recorded->as_array() ? *recorded->as_array() : json::Array{};
  }

  void script(const std::string& document) {
    auto scripted = stand_in->script(document);
    ASSERT_TRUE(scripted.ok()) << scripted.message();
  }

  vantoro::testing::TempRoot root;
  // Starts at the stand-in's time, so that its replies correct the clock by no more than the test's run.
  vantoro::testing::FakeClock clock{std::chrono::system_clock::now()};
  std::unique_ptr<platform::Registry> registry = platform::memory_registry();
  std::unique_ptr<vantoro::testing::BackendStandIn> stand_in;
  json::Value seed;
  std::string lena, max;
  std::shared_ptr<Ledger> ledger;
  // A client of default settings, as the tasks fall back to.
  std::unique_ptr<platform::HttpClient> client;
};

}  // namespace vantoro::service::testkit
