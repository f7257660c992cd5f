// The real service program with the backend stand-in: a sign-in fetches the plan, new logbook lines are
// uploaded and pruned, a service killed during a session says so in its first heartbeat, and a telemetry
// context stored in telemetry.json is kept at the service's start only when it names the service's backend.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/service_control.h"
#include "service/core/test_settings.h"
#include "service/lessons/accounts.h"
#include "service/lessons/plan_cache.h"
#include "service/presence/logbook.h"
#include "service/runtime/settings.h"
#include "service/sync/sync_fixture.h"
#include "shared/json/json.h"
#include "shared/records/shared_names.h"
#include "testing/backend_standin.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/programs.h"
#include "testing/service_state.h"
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
    service = std::make_unique<StandaloneService>(
        StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_SEND}, records::kServicePipeName, 20s,
        std::map<std::string, std::string>{{std::string(kTestSettingsVariable), test_settings()}});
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

  // A second stand-in: an address that is not the service's backend.
  static std::unique_ptr<BackendStandIn> another_backend() {
    auto started = BackendStandIn::start();
    EXPECT_TRUE(started.ok()) << started.message();
    return started ? std::move(*started) : nullptr;
  }
  // ELSEWHERE received no request of FUNCTION (of any function when empty).
  static void expect_no_requests(BackendStandIn& elsewhere, std::string_view function = {}) {
    auto heard = elsewhere.requests(function);
    ASSERT_TRUE(heard.ok()) << heard.message();
    ASSERT_NE(heard->as_array(), nullptr);
    EXPECT_TRUE(heard->as_array()->empty()) << json::to_string(*heard);
  }

  // Leaves a session that runs on, as a service killed during it does, and telemetry.json with the sequence
  // number 7 and a context that names ADDRESS.
  void leave_session_and_context(const std::string& token, const std::string& address) {
    start_session();
    service->kill();
    ASSERT_TRUE(platform::write_file(kTelemetryFile, R"({"hb_seq":7,"context":{"device_token":")" + token +
                                                         R"(","session_id":"sitzung-1","supabase_url":")" +
                                                         address + R"(","anon_key":")" +
                                                         stand_in->publishable_key() + R"("}})"));
  }

  // The installed service started by the service manager, the only mode that reads telemetry.json; its test
  // settings come through sc.exe's environment. It runs until the test's end.
  void start_under_manager() {
    const std::string sc = vantoro::testing::install_program(VANTORO_SC, R"(C:\Windows\System32\sc.exe)");
    const std::string name(kServiceName);
    auto created = platform::run_program(
        sc, {sc, "create", name, "binPath=", R"("C:\Program Files\Vantoro\vantoro-service.exe")"});
    ASSERT_TRUE(created && created->exit_code == 0) << (created ? created->output : created.message());
    platform::LaunchOptions options;
    options.environment[std::string(kTestSettingsVariable)] = test_settings();
    auto started = platform::run_program(sc, {sc, "start", name}, options);
    ASSERT_TRUE(started && started->exit_code == 0) << (started ? started->output : started.message());
    under_manager = true;
    vantoro::testing::await_service_state(kServiceName, platform::kServiceRunning);
  }

  void TearDown() override {
    // A session runs, so the service takes no Stop; the system's shutdown ends it.
    if (!under_manager) return;
    (void)platform::control_service(kServiceName, platform::kControlShutdown);
    vantoro::testing::await_service_state(kServiceName, platform::kServiceStopped);
  }

  std::string test_settings() const {
    return R"({"backend_url":")" + stand_in->url() + R"(","backend_key":")" + stand_in->publishable_key() +
           R"(","heartbeat_http_loopback":true,"eventlog_retry_ms":1})";
  }

  vantoro::testing::TempRoot root;
  bool under_manager = false;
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
  const std::unique_ptr<BackendStandIn> elsewhere = another_backend();
  ASSERT_TRUE(elsewhere);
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
  expect_no_requests(*elsewhere, "ingest_heartbeat");
}

// A context in telemetry.json from before the address rule, or written there by anybody, goes by the rule at
// the start: one naming another address is dropped once, with nothing sent to it, while the sequence number
// and the restart's cause stay for the context the app brings next.
TEST_F(SyncEndToEnd, AStoredContextOfAnotherAddressIsDroppedAtTheStart) {
  const std::unique_ptr<BackendStandIn> elsewhere = another_backend();
  ASSERT_TRUE(elsewhere);
  start();
  const std::string token = sign_in();
  leave_session_and_context(token, elsewhere->url());
  start_under_manager();

  const std::string dropped_line = "[ERROR] Gespeicherter Telemetrie-Kontext verworfen: \"" +
                                   elsewhere->url() + "\" ist nicht das Backend dieses Service.\n";
  EXPECT_TRUE(eventually([&] { return read_or_empty(kTelemetryFile) == R"({"hb_seq":7,"context":null})"; }))
      << read_or_empty(kTelemetryFile);
  // The app hands over the context again, now naming the service's own backend.
  EXPECT_EQ(set_telemetry_context(token), "{\"Success\":\"Telemetrie aktiv\"}\n");
  ASSERT_TRUE(eventually([&] { return !heartbeats().empty(); }));
  const json::Value first = heartbeats().front();
  EXPECT_EQ(json::to_string(*first.find("p_seq")), "8");
  EXPECT_EQ(*first.find("p_gap_cause"), json::Value("service_kill"));

  expect_no_requests(*elsewhere);
  const std::string log = read_or_empty(R"(C:\ProgramData\Vantoro\service.log)");
  EXPECT_NE(log.find(dropped_line), std::string::npos) << log;
  EXPECT_EQ(log.find(dropped_line), log.rfind(dropped_line)) << log;
}

TEST_F(SyncEndToEnd, AStoredContextOfTheServicesBackendStillSendsHeartbeats) {
  start();
  const std::string token = sign_in();
  leave_session_and_context(token, stand_in->url() + "/");
  start_under_manager();

  ASSERT_TRUE(eventually([&] { return !heartbeats().empty(); }));
  const json::Value first = heartbeats().front();
  EXPECT_EQ(json::to_string(*first.find("p_seq")), "8");
  EXPECT_EQ(*first.find("p_gap_cause"), json::Value("service_kill"));
  EXPECT_EQ(read_or_empty(R"(C:\ProgramData\Vantoro\service.log)").find("Telemetrie-Kontext verworfen"),
            std::string::npos);
}

}  // namespace
}  // namespace vantoro::service
