// The real service program, standalone on a fresh root, driven over its pipe as the desktop
// application drives it. Periods are shortened through the test settings of the build.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/session.h"
#include "platform/winpath.h"
#include "service/core/test_settings.h"
#include "service/runtime/settings.h"
#include "service/update/update_settings.h"
#include "shared/records/ipc_response.h"
#include "shared/records/session_file.h"
#include "shared/records/update_feed.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/programs.h"
#include "testing/second_user.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"
#include "testing/update_feed.h"

namespace vantoro::service {
namespace {

using vantoro::testing::eventually;
using vantoro::testing::read_or_empty;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::StandaloneService;

constexpr std::string_view kInstalledService = R"(C:\Program Files\Vantoro\vantoro-service.exe)";
constexpr std::string_view kInstalledApp = R"(C:\Program Files\Vantoro\vantoro.exe)";
constexpr std::string_view kLog = R"(C:\ProgramData\Vantoro\service.log)";
// A countdown's cycles also scan the processes for the desktop application: slow on a loaded machine.
constexpr auto kCountdownLimit = 90s;

class ServiceEndToEnd : public ::testing::Test {
 protected:
  ServiceEndToEnd() {
    vantoro::testing::install_program(VANTORO_SERVICE_EXE, kInstalledService);
    // The request tool stands in for the desktop application beside the service.
    vantoro::testing::install_program(VANTORO_SEND, kInstalledApp);
  }

  static std::unique_ptr<StandaloneService> start(const std::string& test_settings = "") {
    std::map<std::string, std::string> environment;
    if (!test_settings.empty()) environment[std::string(kTestSettingsVariable)] = test_settings;
    return std::make_unique<StandaloneService>(platform::host_path(kInstalledService).value(),
                                               kServicePipeName, 20s, environment);
  }

  // The reply line to REQUEST, sent by the desktop application.
  static std::string from_app(const std::string& request) {
    auto run = platform::run_program(kInstalledApp, {std::string(kInstalledApp), request});
    if (!run.ok()) return "(not run: " + run.message() + ")";
    std::string line = run->output;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }

  static records::response::SessionStatus status() {
    auto reply = json::from_text<records::IpcResponse>(from_app("\"GetSessionStatus\""));
    if (!reply.ok()) return {};
    const auto* status = std::get_if<records::response::SessionStatus>(&*reply);
    return status == nullptr ? records::response::SessionStatus{} : *status;
  }

  static std::string start_blocklist(std::uint32_t seconds) {
    return from_app(R"({"StartBlocklistMode":{"blocked_apps":["Steam.exe"],"timer_seconds":)" +
                    std::to_string(seconds) + R"(,"lock_type":"frozen"}})");
  }

  // This test's user signed in at the console; programs start as it.
  static void sign_in_at_console() {
    platform::ConsoleStandIn console;
    console.sid = platform::sid_for_uid(::getuid());
    console.as_caller = true;
    ASSERT_TRUE(platform::write_console_stand_in(console));
  }

  // A focus session that the service finds in session.json when it starts.
  static void leave_session_behind(std::uint64_t seconds) {
    records::PersistedSession session;
    session.mode = "blocklist";
    session.app_list = {"steam.exe"};
    session.web_mode = "blocklist";
    session.lock_type = "timer";
    session.ends_at_unix = static_cast<std::uint64_t>(std::time(nullptr)) + seconds;
    ASSERT_TRUE(platform::create_directories(kStateDir));
    ASSERT_TRUE(platform::write_file(kSessionFile, records::write_persisted_session(session)));
  }

  vantoro::testing::TempRoot root_;
};

TEST_F(ServiceEndToEnd, ABlocklistSessionCountsDownAndEnds) {
  // 10 ms cycles: a session second passes every 20 ms, so 300 of them outlast the requests below on a busy
  // machine.
  auto service = start(R"({"timer_cycle_ms":10})");
  ASSERT_TRUE(service->ready());
  EXPECT_EQ(start_blocklist(300), R"({"Success":"Blocklist aktiviert"})");
  EXPECT_EQ(from_app(R"({"StartWebsiteBlocking":{"mode":"blocklist","domains":["youtube.com"]}})"),
            R"({"Success":"Web rules ready"})");
  const auto running = status();
  EXPECT_TRUE(running.active);
  EXPECT_LE(running.timer_remaining, 300u);
  EXPECT_TRUE(platform::path_exists(kSessionFile));

  ASSERT_TRUE(eventually([] { return !status().active; }, kCountdownLimit));
  EXPECT_EQ(status().timer_remaining, 0u);
  EXPECT_EQ(from_app("\"GetWebRules\""), R"({"WebRules":{"active":false,"mode":"blocklist","domains":[]}})");
  EXPECT_FALSE(platform::path_exists(kSessionFile));
  EXPECT_FALSE(platform::path_exists(kSessionWasActiveFlag));
  EXPECT_THAT(read_or_empty(kLog),
              HasSubstr("[INFO] Server-Timer abgelaufen! Session wird automatisch beendet.\n"));
}

TEST_F(ServiceEndToEnd, AKilledServiceRestoresTheSessionAndRecordsTheRestart) {
  auto service = start();
  ASSERT_TRUE(service->ready());
  EXPECT_EQ(start_blocklist(60), R"({"Success":"Blocklist aktiviert"})");
  const std::string rules = R"({"WebRules":{"active":true,"mode":"allowlist","domains":["wikipedia.org"]}})";
  EXPECT_EQ(from_app(R"({"StartWebsiteBlocking":{"mode":"allowlist","domains":["wikipedia.org"]}})"),
            R"({"Success":"Web rules ready"})");
  EXPECT_EQ(from_app("\"GetWebRules\""), rules);
  service->kill();
  ASSERT_TRUE(platform::path_exists(kSessionWasActiveFlag));

  service = start();
  ASSERT_TRUE(service->ready());
  const std::string log = read_or_empty(kLog);
  EXPECT_THAT(
      log, HasSubstr("[INFO] Service wurde während aktiver Session neu gestartet (was_restarted=true).\n"));
  EXPECT_THAT(log,
              HasSubstr("[INFO] Session aus Disk wiederhergestellt: mode=blocklist, web=true, Restzeit="));
  EXPECT_THAT(log, HasSubstr("[INFO] Telemetrie: Restart-Ursache vorgemerkt = service_kill.\n"));
  // The first status after the restart says so, and the website rules are back.
  EXPECT_TRUE(status().was_restarted);
  EXPECT_EQ(from_app("\"GetWebRules\""), rules);
  EXPECT_FALSE(platform::path_exists(kSessionWasActiveFlag));

  // Killed again and started with 2 ms cycles, the restored session runs on with its time and ends by the
  // countdown.
  service->kill();
  service = start(R"({"timer_cycle_ms":2})");
  ASSERT_TRUE(service->ready());
  ASSERT_TRUE(eventually([] { return !status().active; }, kCountdownLimit));
  EXPECT_FALSE(platform::path_exists(kSessionFile));
  EXPECT_THAT(read_or_empty(kLog), HasSubstr("Server-Timer abgelaufen!"));
}

TEST_F(ServiceEndToEnd, TheEmergencyMarkerEndsTheSessionAndIsRemoved) {
  auto service = start(R"({"timer_cycle_ms":20})");
  ASSERT_TRUE(service->ready());
  EXPECT_EQ(start_blocklist(1500), R"({"Success":"Blocklist aktiviert"})");
  ASSERT_TRUE(platform::write_file(kEmergencyStopMarker, "stop"));

  ASSERT_TRUE(eventually([] { return !platform::path_exists(kEmergencyStopMarker); }));
  EXPECT_FALSE(status().active);
  EXPECT_FALSE(platform::path_exists(kSessionFile));
  EXPECT_FALSE(platform::path_exists(kSessionWasActiveFlag));
  EXPECT_THAT(read_or_empty(kLog), HasSubstr("[INFO] Notfall-Stopp erkannt! Session wird beendet.\n"));
}

// Every user may create folders in C:\, so a student can make the marker, with content that stops it from
// being removed; the service leaves it and the session runs on.
TEST_F(ServiceEndToEnd, AStudentsEmergencyMarkerIsIgnored) {
  vantoro::testing::SecondUser student;
  vantoro::testing::open_to_other_users(root_.path());
  ASSERT_EQ(::chmod(root_.drive_c().c_str(), 01777), 0);
  auto service = start(R"({"timer_cycle_ms":20})");
  ASSERT_TRUE(service->ready());
  EXPECT_EQ(start_blocklist(1500), R"({"Success":"Blocklist aktiviert"})");
  platform::LaunchOptions as_student;
  as_student.uid = student.uid();
  const std::string marker = platform::host_path(kEmergencyStopMarker).value();
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"/usr/bin/mkdir", marker}, {"/usr/bin/touch", marker + "/keep"}}) {
    const std::string program = platform::windows_path_of(command.front());
    auto made = platform::run_program(program, {program, command[1]}, as_student);
    ASSERT_TRUE(made.ok() && made->exit_code == 0) << (made ? made->errors : made.message());
  }
  const std::string ignored =
      "[INFO] Notfall-Stopp ignoriert: Die Markierung gehört weder dem System noch den "
      "Administratoren (Besitzer " +
      std::to_string(student.uid()) + ").\n";
  ASSERT_TRUE(eventually([&] { return read_or_empty(kLog).find(ignored) != std::string::npos; }));
  // Many cycles later (the countdown counts them): still one line, the marker still there, the session on.
  const std::uint32_t left = status().timer_remaining;
  ASSERT_TRUE(eventually([&] { return status().timer_remaining + 5 <= left; }));
  EXPECT_TRUE(status().active);
  EXPECT_TRUE(platform::path_exists(kEmergencyStopMarker));
  const std::string log = read_or_empty(kLog);
  EXPECT_EQ(log.find(ignored), log.rfind(ignored));
  EXPECT_EQ(log.find("Notfall-Stopp erkannt!"), std::string::npos);
  ASSERT_TRUE(platform::remove_tree(kEmergencyStopMarker));
}

// The log and the session flag lie outside the closed state folder. Links put in their place (before the
// folder was closed, or at the start of a session) lead none of the service's writes elsewhere: they are kept
// aside, the files they point to stay as they were, and the service writes its own files.
TEST_F(ServiceEndToEnd, LinksInPlaceOfTheLogAndTheSessionFlagAreKeptAsideNeverFollowed) {
  const std::string canary = root_.path() + "/canary.txt";
  std::ofstream(canary) << "canary\n";
  ASSERT_TRUE(platform::create_directories(kProgramDataDir));
  const std::string log = platform::host_path(kLog).value();
  const std::string flag = platform::host_path(kSessionWasActiveFlag).value();
  ASSERT_EQ(::symlink(canary.c_str(), log.c_str()), 0);
  ASSERT_EQ(::symlink(canary.c_str(), flag.c_str()), 0);
  auto service = start(R"({"timer_cycle_ms":20})");
  ASSERT_TRUE(service->ready());
  // Kept aside at the start, and not taken for a session that ran before it.
  EXPECT_EQ(platform::file_info(std::string(kSessionWasActiveFlag) + ".corrupt")->kind,
            platform::FileKind::Link);
  EXPECT_EQ(read_or_empty(kLog).find("was_restarted=true"), std::string::npos);

  // Again while the service runs: the session's start writes the flag.
  ASSERT_TRUE(platform::remove_file(std::string(kSessionWasActiveFlag) + ".corrupt"));
  ASSERT_EQ(::symlink(canary.c_str(), flag.c_str()), 0);
  EXPECT_EQ(start_blocklist(1500), R"({"Success":"Blocklist aktiviert"})");
  EXPECT_EQ(read_or_empty(kSessionWasActiveFlag), kSessionFlagText);
  EXPECT_EQ(platform::file_info(kSessionWasActiveFlag)->kind, platform::FileKind::File);
  for (std::string_view place : {kLog, kSessionWasActiveFlag}) {
    EXPECT_EQ(platform::file_info(std::string(place) + ".corrupt")->kind, platform::FileKind::Link) << place;
    const std::string name(platform::win_file_name(place));
    EXPECT_THAT(read_or_empty(kLog),
                HasSubstr("[ERROR] [persist] An der Stelle von " + name +
                          " lag eine Verknüpfung; sie wurde als " + name + ".corrupt beiseitegelegt.\n"));
  }
  EXPECT_THAT(read_or_empty(kLog), HasSubstr("=== Service gestartet (PID "));
  EXPECT_EQ(read_or_empty(platform::windows_path_of(canary)), "canary\n");
}

TEST_F(ServiceEndToEnd, AMissingDesktopAppIsStartedAsTheConsoleUserWithItsWindow) {
  // The desktop application is a script that notes its arguments; a session from session.json
  // runs when the service starts.
  const std::string noted = root_.path() + "/ui-arguments";
  ASSERT_TRUE(platform::write_file(kInstalledApp, "#!/bin/sh\necho \"started:$*\" >> '" + noted + "'\n"));
  ASSERT_EQ(::chmod(platform::host_path(kInstalledApp).value().c_str(), 0755), 0);
  sign_in_at_console();
  leave_session_behind(600);

  auto service = start(R"({"timer_cycle_ms":10,"ui_alive_heartbeat_s":0})");
  ASSERT_TRUE(service->ready());
  // Whole lines only: the file may exist a moment before its first line is in.
  ASSERT_TRUE(eventually([&] { return read_or_empty(platform::windows_path_of(noted)).ends_with("\n"); }));
  // Started by the watchdog, the window opens: no "--autostart".
  EXPECT_EQ(read_or_empty(platform::windows_path_of(noted)).substr(0, 9), "started:\n");
  // The program may run before the service has logged its start.
  EXPECT_TRUE(eventually([] {
    return read_or_empty(kLog).find("[INFO] UI-Prozess im User-Kontext gestartet (PID=") != std::string::npos;
  }));
  EXPECT_THAT(read_or_empty(kLog), HasSubstr("[INFO] UI nicht erreichbar. Starte vantoro.exe neu...\n"));
}

TEST_F(ServiceEndToEnd, AHungDesktopAppIsEndedAndStartedAgain) {
  // The probe program in the desktop application's place: it waits, silent, until it is ended.
  vantoro::testing::install_program(VANTORO_PROBE, kInstalledApp);
  auto hung = platform::start_program(kInstalledApp, {std::string(kInstalledApp), "sleep"});
  ASSERT_TRUE(hung.ok()) << hung.message();
  sign_in_at_console();
  leave_session_behind(600);

  // Silent at once counts as hung.
  auto service = start(R"({"timer_cycle_ms":10,"ui_unresponsive_after_s":0})");
  ASSERT_TRUE(service->ready());
  auto ended = platform::wait_for_child(*hung);
  ASSERT_TRUE(ended.ok()) << ended.message();
  EXPECT_EQ(*ended, 128 + SIGKILL);
  EXPECT_TRUE(eventually([] {
    return read_or_empty(kLog).find("[INFO] UI-Prozess im User-Kontext gestartet (PID=") != std::string::npos;
  }));
  EXPECT_THAT(read_or_empty(kLog), HasSubstr("[INFO] UI meldet sich nicht mehr. Beende sie.\n"));
}

// The same program reading its update feed from a loopback server; the installer is a script
// that notes its arguments.
class ServiceUpdates : public ServiceEndToEnd {
 protected:
  std::unique_ptr<StandaloneService> start_with_feed() {
    return start(R"({"timer_cycle_ms":10,"update_tick_ms":20,"update_deferral_s":0,"update_feed_url":")" +
                 feed_.feed_url() + R"(","update_public_key":")" + feed_.public_key() + R"("})");
  }
  static bool logged(std::string_view line) { return read_or_empty(kLog).find(line) != std::string::npos; }

  static constexpr std::string_view kInstallerRan = R"(C:\installer-ran)";
  static constexpr std::string_view kSavedInstaller = R"(C:\Program Files\Vantoro\update\Vantoro-setup.exe)";
  vantoro::testing::UpdateFeed feed_{R"(C:\keys)", kInstallerRan};
};

TEST_F(ServiceUpdates, AnUpdateFoundDuringASessionWaitsForItsEndThenStartsTheInstaller) {
  feed_.offer(feed_.installer(), feed_.installer());
  leave_session_behind(1500);
  auto service = start_with_feed();
  ASSERT_TRUE(service->ready());
  ASSERT_TRUE(eventually([] { return logged("[INFO] [update] 0.3.1 geprüft, wartet auf eine Pause.\n"); }));
  EXPECT_TRUE(logged("[INFO] [update] 0.3.1 gefunden (installiert: 0.2.0).\n"));
  EXPECT_TRUE(platform::path_exists(kSavedInstaller));
  // Many ticks pass while the session runs; the installer waits.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(status().active);
  EXPECT_FALSE(platform::path_exists(kInstallerRan));
  EXPECT_FALSE(platform::path_exists(kUpdateMarker));

  // Ended without a desktop application that the installer start would end in turn.
  ASSERT_TRUE(platform::write_file(kEmergencyStopMarker, ""));
  ASSERT_TRUE(eventually([] { return platform::path_exists(kInstallerRan); }));
  EXPECT_EQ(read_or_empty(kInstallerRan), "/S /UPDATE ");
  auto marker = json::from_text<records::Pending>(read_or_empty(kUpdateMarker));
  ASSERT_TRUE(marker.ok()) << marker.message();
  EXPECT_EQ(marker->version, "0.3.1");
  EXPECT_FALSE(marker->ui);
  // The installer may run before the service has logged its start.
  EXPECT_TRUE(eventually([] { return logged("[INFO] [update] Installer gestartet.\n"); }));
  EXPECT_EQ(feed_.downloads(), 1);
}

TEST_F(ServiceUpdates, ATamperedInstallerIsNeverStarted) {
  feed_.offer(feed_.installer() + "echo tampered\n", feed_.installer());
  auto service = start_with_feed();
  ASSERT_TRUE(service->ready());
  ASSERT_TRUE(eventually([] { return logged("[ERROR] [update] Signatur falsch: "); }));
  // No session holds it back: a verified installer would start at the next tick.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(platform::path_exists(kInstallerRan));
  EXPECT_FALSE(platform::path_exists(kSavedInstaller));
  EXPECT_FALSE(platform::path_exists(kUpdateMarker));
  EXPECT_FALSE(logged("[update] Installer gestartet."));
  EXPECT_EQ(feed_.downloads(), 1);
}

}  // namespace
}  // namespace vantoro::service
