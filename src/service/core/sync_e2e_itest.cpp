// The real service program with the backend stand-in: a sign-in fetches the plan, new logbook lines are
// uploaded and pruned, and a service killed during a session says so in its first heartbeat.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "service/core/test_settings.h"
#include "service/lessons/accounts.h"
#include "service/lessons/plan_cache.h"
#include "service/presence/logbook.h"
#include "service/runtime/settings.h"
#include "service/sync/sync_fixture.h"
#include "shared/json/json.h"
#include "shared/records/pipe_name.h"
#include "testing/backend_standin.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using vantoro::testing::BackendStandIn;
using vantoro::testing::eventually;
using vantoro::testing::lines_of;
using vantoro::testing::read_or_empty;
using vantoro::testing::StandaloneService;

class SyncEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = BackendStandIn::start();
    ASSERT_TRUE(started.ok()) << started.message();
    stand_in = std::move(*started);
    auto seeded = stand_in->seed(testkit::kSyncSeed);
    ASSERT_TRUE(seeded.ok()) << seeded.message();
    account = BackendStandIn::id_of(*seeded, "lena").value_or("");
    access_token = BackendStandIn::access_token(*seeded, "lena").value_or("");
    class_id = BackendStandIn::id_of(*seeded, "class").value_or("");
    rule_id = BackendStandIn::id_of(*seeded, "rule").value_or("");
    logbook = std::string(kLogbookDir) + "\\" + account + ".jsonl";
  }

  void start() {
    const std::string settings = R"({"backend_url":")" + stand_in->url() + R"(","backend_key":")" +
                                 stand_in->publishable_key() + R"(","heartbeat_http_loopback":true})";
    service = std::make_unique<StandaloneService>(
        StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_SEND}, records::kServicePipeName, 20s,
        std::map<std::string, std::string>{{std::string(kTestSettingsVariable), settings}});
    ASSERT_TRUE(service->ready());
  }

  void start_session() const {
    EXPECT_EQ(
        service->ask_as_app(
            R"({"StartBlocklistMode":{"blocked_apps":["Steam.exe"],"timer_seconds":600,"lock_type":"timer"}})"),
        "{\"Success\":\"Blocklist aktiviert\"}\n");
  }

  // RegisterAccount as the desktop application sends it; gives the device token once enrolled.
  std::string sign_in() {
    EXPECT_EQ(service->ask_as_app(R"({"RegisterAccount":{"access_token":")" + access_token + R"("}})")
                  .rfind(R"({"Account":)", 0),
              0u);
    EXPECT_TRUE(eventually([&] { return stored_token().has_value(); }));
    return stored_token().value_or("");
  }
  std::optional<std::string> stored_token() const {
    auto tokens = json::from_text<DeviceTokens>(read_or_empty(kDeviceTokensFile));
    if (!tokens || !tokens->contains(account)) return std::nullopt;
    return tokens->at(account);
  }

  // The texts of the logbook lines the stand-in received for the device.
  std::vector<std::string> uploaded(const std::string& device_token) {
    std::vector<std::string> texts;
    auto devices = stand_in->devices();
    if (!devices || devices->as_array() == nullptr) return texts;
    for (const json::Value& device : *devices->as_array()) {
      if (*device.find("token") != json::Value(device_token)) continue;
      for (const json::Value& line : *device.find("lines")->as_array()) {
        texts.push_back(*line.find("text")->as_string());
      }
    }
    return texts;
  }

  json::Array heartbeats() {
    auto recorded = stand_in->requests("ingest_heartbeat");
    json::Array bodies;
    if (!recorded || recorded->as_array() == nullptr) return bodies;
    for (const json::Value& request : *recorded->as_array()) bodies.push_back(*request.find("json"));
    return bodies;
  }

  std::string set_telemetry_context(const std::string& device_token) const {
    return set_telemetry_context(device_token, *stand_in);
  }
  std::string set_telemetry_context(const std::string& device_token, const BackendStandIn& backend) const {
    return service->ask_as_app(R"({"SetTelemetryContext":{"device_token":")" + device_token +
                               R"(","session_id":"sitzung-1","supabase_url":")" + backend.url() +
                               R"(","anon_key":")" + backend.publishable_key() + R"("}})");
  }

  vantoro::testing::TempRoot root;
  std::unique_ptr<BackendStandIn> stand_in;
  std::unique_ptr<StandaloneService> service;
  std::string account, access_token, class_id, rule_id, logbook;
};

TEST_F(SyncEndToEnd, ASignInFetchesThePlanAndGetPlanRefreshesIt) {
  start();
  (void)sign_in();
  ASSERT_TRUE(eventually([&] { return read_or_empty(kPlansFile).find(rule_id) != std::string::npos; }));
  auto plans = json::from_text<PlanCache>(read_or_empty(kPlansFile));
  ASSERT_TRUE(plans.ok()) << plans.message();
  ASSERT_TRUE(plans->contains(account));
  EXPECT_EQ(plans->at(account).classes.at(0).id, class_id);

  // The desktop application asks for a fresh plan once its user is bound to the account.
  EXPECT_EQ(service->ask_as_app(R"({"LessonSettings":{"student":")" + account +
                                R"(","auto_join":{},"signed_in":true}})"),
            "{\"Success\":\"OK\"}\n");
  const std::string get_plan = R"({"GetPlan":{"student":")" + account + R"(","refresh":true}})";
  const std::string fresh = service->ask_as_app(get_plan);
  EXPECT_EQ(fresh.rfind(R"({"Plan":{"snapshot":{)", 0), 0u) << fresh;
  EXPECT_NE(fresh.find(rule_id), std::string::npos);
  EXPECT_NE(fresh.find(R"("error":null)"), std::string::npos) << fresh;

  // A refused refresh answers its reason and the cached plan.
  ASSERT_TRUE(
      stand_in->script(R"({"match":{"function":"get_device_plan"},"reply":{"json":{"ok":false}}})").ok());
  const std::string refused = service->ask_as_app(get_plan);
  EXPECT_NE(refused.find(rule_id), std::string::npos) << refused;
  EXPECT_NE(refused.find(R"("error":"unknown")"), std::string::npos) << refused;
}

TEST_F(SyncEndToEnd, NewLogbookLinesAreUploadedAndPruned) {
  start();
  const std::string token = sign_in();
  ASSERT_TRUE(eventually([&] { return !uploaded(token).empty(); })) << "the start line";
  EXPECT_NE(uploaded(token).front().find(R"("start":{)"), std::string::npos);

  // A change of the lesson settings is a new line: it goes out, and the file keeps it alone as anchor.
  EXPECT_EQ(service->ask_as_app(R"({"LessonSettings":{"student":")" + account + R"(","auto_join":{")" +
                                class_id + R"(":true},"signed_in":true}})"),
            "{\"Success\":\"OK\"}\n");
  ASSERT_TRUE(eventually([&] {
    const auto sent = uploaded(token);
    return !sent.empty() && sent.back().find(R"("settings":)") != std::string::npos;
  }));
  ASSERT_TRUE(eventually([&] {
    const auto held = lines_of(read_or_empty(logbook));
    return held.size() == 1 && held.front() == uploaded(token).back();
  }));
}

TEST_F(SyncEndToEnd, AServiceKilledDuringASessionReportsServiceKillInItsFirstHeartbeat) {
  start();
  const std::string token = sign_in();
  start_session();
  EXPECT_EQ(set_telemetry_context(token), "{\"Success\":\"Telemetrie aktiv\"}\n");
  ASSERT_TRUE(eventually([&] { return heartbeats().size() == 1; }));
  EXPECT_EQ(*heartbeats().front().find("p_gap_cause"), json::Value());

  service->kill();
  const std::size_t before_restart = heartbeats().size();
  start();
  EXPECT_EQ(set_telemetry_context(token), "{\"Success\":\"Telemetrie aktiv\"}\n");
  ASSERT_TRUE(eventually([&] { return heartbeats().size() > before_restart; }));
  const json::Value first_after = heartbeats()[before_restart];
  EXPECT_EQ(*first_after.find("p_gap_cause"), json::Value("service_kill"));
  EXPECT_EQ(*first_after.find("p_enforcement_active"), json::Value(true));
  EXPECT_EQ(*first_after.find("p_session_id"), json::Value("sitzung-1"));
}

TEST_F(SyncEndToEnd, HeartbeatsGoToTheServicesBackendOnlyWhateverTheAppNames) {
  auto started = BackendStandIn::start();
  ASSERT_TRUE(started.ok()) << started.message();
  const std::unique_ptr<BackendStandIn> elsewhere = std::move(*started);
  start();
  const std::string token = sign_in();
  start_session();

  EXPECT_EQ(set_telemetry_context(token, *elsewhere),
            "{\"Error\":\"Telemetrie abgelehnt: Der Service sendet nur an sein eigenes Backend.\"}\n");
  const std::string refused_line = "[ERROR] Telemetrie-Kontext abgelehnt: \"" + elsewhere->url() +
                                   "\" ist nicht das Backend dieses Service.\n";
  const std::string log = read_or_empty(R"(C:\ProgramData\Vantoro\service.log)");
  EXPECT_NE(log.find(refused_line), std::string::npos) << log;
  EXPECT_EQ(log.find("Telemetrie-Kontext gesetzt"), std::string::npos) << log;

  // The context the service accepts is its own backend's; the heartbeat goes there and nowhere else.
  EXPECT_EQ(set_telemetry_context(token), "{\"Success\":\"Telemetrie aktiv\"}\n");
  ASSERT_TRUE(eventually([&] { return heartbeats().size() == 1; }));
  auto elsewhere_heard = elsewhere->requests("ingest_heartbeat");
  ASSERT_TRUE(elsewhere_heard.ok()) << elsewhere_heard.message();
  ASSERT_NE(elsewhere_heard->as_array(), nullptr);
  EXPECT_TRUE(elsewhere_heard->as_array()->empty());
}

}  // namespace
}  // namespace vantoro::service
