#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "service/runtime/settings.h"
#include "shared/records/ipc_response.h"
#include "testing/programs.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

constexpr std::string_view kInstalledService = R"(C:\Program Files\Vantoro\vantoro-service.exe)";
// The request tool installed as the desktop application, and once more as any other program.
constexpr std::string_view kInstalledApp = R"(C:\Program Files\Vantoro\vantoro.exe)";
constexpr std::string_view kStrayProgram = R"(C:\Users\Public\tool.exe)";

// The real service binary, standalone on the test's root, killed from outside as a crash or a power cut
// would.
std::unique_ptr<vantoro::testing::StandaloneService> start_service() {
  const std::string exe = platform::host_path(kInstalledService).value_or("");
  return std::make_unique<vantoro::testing::StandaloneService>(exe, kServicePipeName);
}

class ServiceSessions : public ::testing::Test {
 protected:
  ServiceSessions() {
    vantoro::testing::install_program(VANTORO_SERVICE_EXE, kInstalledService);
    vantoro::testing::install_program(VANTORO_SEND, kInstalledApp);
    vantoro::testing::install_program(VANTORO_SEND, kStrayProgram);
  }

  // The reply line to REQUEST sent by PROGRAM, without its line end.
  static std::string send(std::string_view program, const std::string& request) {
    auto run = platform::run_program(program, {std::string(program), request});
    if (!run.ok()) return "(not run: " + run.message() + ")";
    std::string line = run->output;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  static std::string from_app(const std::string& request) { return send(kInstalledApp, request); }
  static std::string from_other(const std::string& request) { return send(kStrayProgram, request); }

  static records::response::SessionStatus status() {
    auto reply = json::from_text<records::IpcResponse>(from_app("\"GetSessionStatus\""));
    if (!reply.ok()) return {};
    const auto* status = std::get_if<records::response::SessionStatus>(&*reply);
    return status == nullptr ? records::response::SessionStatus{} : *status;
  }

  vantoro::testing::TempRoot root_;
};

TEST_F(ServiceSessions, ABlocklistSessionOutlivesARestartAndEnds) {
  auto service = start_service();
  ASSERT_TRUE(service->ready());

  EXPECT_EQ(
      from_app(
          R"({"StartBlocklistMode":{"blocked_apps":["Steam.exe"],"timer_seconds":1500,"lock_type":"timer"}})"),
      R"({"Success":"Blocklist aktiviert"})");
  EXPECT_EQ(from_app(R"({"StartWebsiteBlocking":{"mode":"blocklist","domains":["youtube.com"]}})"),
            R"({"Success":"Web rules ready"})");
  struct stat folder {};
  ASSERT_EQ(::stat(platform::host_path(kStateDir)->c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  // Another program may read the rules but cannot end the session.
  EXPECT_EQ(from_other("\"GetWebRules\""),
            R"({"WebRules":{"active":true,"mode":"blocklist","domains":["youtube.com"]}})");
  EXPECT_EQ(from_other("\"EndSession\""), R"({"Error":"Nur die Vantoro-App darf das melden."})");

  service->kill();
  EXPECT_TRUE(platform::path_exists(kSessionFile));
  EXPECT_TRUE(platform::path_exists(kSessionWasActiveFlag));
  service = start_service();
  ASSERT_TRUE(service->ready());

  const auto restored = status();
  EXPECT_TRUE(restored.active);
  EXPECT_LE(restored.timer_remaining, 1500u);
  EXPECT_GT(restored.timer_remaining, 1400u);
  EXPECT_TRUE(restored.was_restarted);
  EXPECT_FALSE(status().was_restarted);
  EXPECT_EQ(from_other("\"GetWebRules\""),
            R"({"WebRules":{"active":true,"mode":"blocklist","domains":["youtube.com"]}})");
  const std::string enforcement = from_other("\"GetEnforcementState\"");
  EXPECT_NE(enforcement.find(R"("mode":"blocklist","app_list":["steam.exe"],"web_blocking":true)"),
            std::string::npos)
      << enforcement;
  EXPECT_EQ(from_other("\"GetHealth\"").rfind(R"({"Health":{"extension":)", 0), 0u);

  EXPECT_EQ(from_app("\"EndSession\""), R"({"Success":"Session beendet"})");
  EXPECT_FALSE(status().active);
  EXPECT_EQ(from_other("\"GetWebRules\""),
            R"({"WebRules":{"active":false,"mode":"blocklist","domains":[]}})");
  EXPECT_FALSE(platform::path_exists(kSessionFile));
  EXPECT_FALSE(platform::path_exists(kSessionWasActiveFlag));

  // Nothing comes back after the next restart.
  service->kill();
  service = start_service();
  ASSERT_TRUE(service->ready());
  const auto after = status();
  EXPECT_FALSE(after.active);
  EXPECT_FALSE(after.was_restarted);
}

TEST_F(ServiceSessions, AFrozenSessionHoldsAgainstWhatPassesAsTheApp) {
  auto service = start_service();
  ASSERT_TRUE(service->ready());
  const std::string frozen =
      R"({"StartAllowlistMode":{"allowed_apps":["word.exe"],"timer_seconds":1500,"lock_type":"frozen"}})";
  // A start the front end could not complete is withdrawn right after it.
  ASSERT_EQ(from_app(frozen), R"({"Success":"Allowlist aktiviert"})");
  EXPECT_EQ(from_app("\"EndSession\""), R"({"Success":"Session beendet"})");

  // A restart takes the first seconds away: the installed app itself cannot end it now.
  ASSERT_EQ(from_app(frozen), R"({"Success":"Allowlist aktiviert"})");
  service->kill();
  service = start_service();
  ASSERT_TRUE(service->ready());
  EXPECT_EQ(from_app("\"EndSession\""), R"({"Error":"Diese Session ist bis zum Ende gesperrt."})");
  // Nor can it replace it by a session that ends at once, or lift its website rules.
  EXPECT_EQ(from_app(R"({"StartBlocklistMode":{"blocked_apps":[],"timer_seconds":0,"lock_type":"timer"}})"),
            R"({"Error":"Diese Session ist bis zum Ende gesperrt."})");
  EXPECT_EQ(from_app("\"StopWebsiteBlocking\""), R"({"Error":"Diese Session ist bis zum Ende gesperrt."})");
  EXPECT_TRUE(status().active);
  EXPECT_GT(status().timer_remaining, 1400u);
  EXPECT_TRUE(platform::path_exists(kSessionFile));
}

TEST_F(ServiceSessions, AStartThatCannotBeSavedIsRefusedAndNotRestored) {
  auto service = start_service();
  ASSERT_TRUE(service->ready());
  // A folder in the place of the file written first fails the save, as a full disk would.
  ASSERT_TRUE(platform::create_directories(std::string(kSessionFile) + ".tmp"));
  const std::string reply = from_app(
      R"({"StartBlocklistMode":{"blocked_apps":["Steam.exe"],"timer_seconds":1500,"lock_type":"timer"}})");
  EXPECT_EQ(reply.rfind(R"({"Error":"Session konnte nicht gespeichert werden: )", 0), 0u) << reply;
  EXPECT_FALSE(status().active);
  EXPECT_EQ(from_other("\"GetEnforcementState\"").find(R"("active":true)"), std::string::npos);

  service->kill();
  service = start_service();
  ASSERT_TRUE(service->ready());
  EXPECT_FALSE(status().active);
}

}  // namespace
}  // namespace vantoro::service
