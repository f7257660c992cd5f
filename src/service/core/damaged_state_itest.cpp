// The real service program started on damaged state files: it restores only what its writers can have
// written, keeps what it cannot read beside its place, and says so in its log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "service/runtime/settings.h"
#include "shared/json/json.h"
#include "shared/records/ipc_response.h"
#include "shared/records/session_file.h"
#include "testing/file_text.h"
#include "testing/programs.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using ::testing::HasSubstr;
using vantoro::testing::read_or_empty;
using vantoro::testing::StandaloneService;

constexpr std::string_view kLog = R"(C:\ProgramData\Vantoro\service.log)";
constexpr std::string_view kBridge = R"(C:\Program Files\Vantoro\vantoro-bridge.exe)";
constexpr std::string_view kChrome = R"(C:\Program Files\Google\Chrome\chrome.exe)";

std::uint64_t now() { return static_cast<std::uint64_t>(std::time(nullptr)); }

std::string session_text(std::uint64_t ends_at) {
  records::PersistedSession session;
  session.mode = "blocklist";
  session.app_list = {"steam.exe"};
  session.web_mode = "blocklist";
  session.lock_type = "timer";
  session.ends_at_unix = ends_at;
  return records::write_persisted_session(session);
}

class DamagedState : public ::testing::Test {
 protected:
  DamagedState() { EXPECT_TRUE(platform::create_directories(kStateDir)); }

  std::unique_ptr<StandaloneService> start() {
    auto service = std::make_unique<StandaloneService>(
        StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_SEND}, kServicePipeName);
    EXPECT_TRUE(service->ready());
    return service;
  }

  static records::response::SessionStatus status(const StandaloneService& service) {
    auto reply = json::from_text<records::IpcResponse>(service.ask_as_app("\"GetSessionStatus\""));
    if (!reply.ok()) return {};
    const auto* status = std::get_if<records::response::SessionStatus>(&*reply);
    return status == nullptr ? records::response::SessionStatus{} : *status;
  }

  static std::string log() { return read_or_empty(kLog); }

  vantoro::testing::TempRoot root_;
};

// One flipped bit: "blocklist" read as any other word would turn the blocked apps into the only ones allowed.
TEST_F(DamagedState, ASessionWithAFlippedModeIsNotRestoredButKeptAside) {
  std::string text = session_text(now() + 1500);
  text.replace(text.find("\"blocklist\""), 11, "\"bnocklist\"");
  ASSERT_TRUE(platform::write_file(kSessionFile, text));
  auto service = start();
  EXPECT_FALSE(status(*service).active);
  EXPECT_THAT(log(), HasSubstr("[ERROR] [persist] Parsen fehlgeschlagen: mode: unknown variant `bnocklist`"));
  EXPECT_THAT(log(),
              HasSubstr("[ERROR] [persist] session.json ist beschädigt und wurde als session.json.corrupt "
                        "beiseitegelegt."));
  EXPECT_EQ(read_or_empty(std::string(kSessionFile) + ".corrupt"), text);
  EXPECT_FALSE(platform::path_exists(kSessionFile));
}

TEST_F(DamagedState, AnEndCenturiesAheadHoldsTheSessionNoLongerThanAStartCould) {
  ASSERT_TRUE(platform::write_file(kSessionFile, session_text(4'294'967'295)));
  auto service = start();
  const auto restored = status(*service);
  EXPECT_TRUE(restored.active);
  EXPECT_LE(restored.timer_remaining, kMaxSessionSeconds);
  EXPECT_GT(restored.timer_remaining, kMaxSessionSeconds - 60);
  EXPECT_THAT(log(), HasSubstr("s gekürzt."));
}

// A folder in session.json's place: said once, the service runs without a session, and a start that cannot
// be saved is refused instead of confirmed.
TEST_F(DamagedState, AFolderInPlaceOfTheSessionFileIsLoggedOnceAndSavesFail) {
  ASSERT_TRUE(platform::create_directories(std::string(kSessionFile) + R"(\x)"));
  ASSERT_TRUE(platform::create_directories(std::string(kSessionWasActiveFlag) + R"(\x)"));
  auto service = start();
  const auto first = status(*service);
  EXPECT_FALSE(first.active);
  EXPECT_FALSE(first.was_restarted);
  const std::string reply = service->ask_as_app(
      R"({"StartBlocklistMode":{"blocked_apps":["Steam.exe"],"timer_seconds":60,"lock_type":"timer"}})");
  EXPECT_THAT(reply, HasSubstr(R"({"Error":"Session konnte nicht gespeichert werden: )"));
  EXPECT_FALSE(status(*service).active);
  const std::string text = log();
  for (std::string_view name : {"session.json", "session_was_active.flag"}) {
    const std::string line = "[ERROR] [persist] An der Stelle von " + std::string(name) + " liegt ein Ordner";
    const std::size_t first_line = text.find(line);
    EXPECT_NE(first_line, std::string::npos) << name;
    EXPECT_EQ(text.find(line, first_line + 1), std::string::npos) << name;
  }
}

// The browsers seen before a damaged ext_seen.json are not forgotten silently: the file is kept aside when
// the first bridge request replaces it.
TEST_F(DamagedState, ADamagedExtSeenIsKeptAsideWhenTheBridgeFirstAsks) {
  ASSERT_TRUE(platform::write_file(kExtSeenFile, R"(["firefox.exe","msedge.e)"));
  const std::string bridge = vantoro::testing::install_program(VANTORO_PROBE, kBridge);
  const std::string chrome = vantoro::testing::install_program(VANTORO_PROBE, kChrome);
  auto service = start();
  auto asked = platform::run_program(
      chrome, {chrome, "spawn", bridge, "request", std::string(kServicePipeName), "\"GetWebRules\""});
  ASSERT_TRUE(asked);
  EXPECT_THAT(asked->output, HasSubstr("{\"WebRules\":")) << asked->errors;
  EXPECT_EQ(read_or_empty(kExtSeenFile), R"(["chrome.exe"])");
  EXPECT_EQ(read_or_empty(std::string(kExtSeenFile) + ".corrupt"), R"(["firefox.exe","msedge.e)");
  EXPECT_THAT(log(), HasSubstr("[ERROR] [persist] ext_seen.json ist beschädigt und wurde als "
                               "ext_seen.json.corrupt beiseitegelegt: EOF while parsing a string"));
}

// The machine hive damaged: the service's start writes the browsers' host registration, which keeps the
// damaged file aside first and logs it.
TEST_F(DamagedState, ADamagedRegistryHiveIsKeptAsideAndLogged) {
  const std::string hive = platform::registry_host_dir() + "/HKLM.json";
  ASSERT_TRUE(platform::create_directories(platform::windows_path_of(platform::registry_host_dir())));
  ASSERT_TRUE(platform::write_file(platform::windows_path_of(hive), "{\"name\":\"\",\"subkeys\":[tru"));
  vantoro::testing::install_program(VANTORO_PROBE, kBridge);
  auto service = start();
  EXPECT_THAT(log(), HasSubstr("[ERROR] [registry] Registry-Datei beschädigt (" + hive));
  EXPECT_THAT(log(), HasSubstr("; beiseitegelegt als " + hive + ".corrupt"));
  EXPECT_EQ(read_or_empty(platform::windows_path_of(hive + ".corrupt")), "{\"name\":\"\",\"subkeys\":[tru");
  EXPECT_TRUE(platform::path_exists(platform::windows_path_of(hive)));
}

}  // namespace
}  // namespace vantoro::service
