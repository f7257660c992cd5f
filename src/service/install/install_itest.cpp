/*
 * Integration tests of installing and removing the service, both through the service program and
 * through the library, checked with sc.exe placed at the system's path. The Installation fixture
 * places sc, the service executable and the bridge program in a TempRoot under their Windows
 * paths. run() launches a program with itself as argv[0]. The tests cover the full install,
 * reinstall and double uninstall as the service program reports them, bridge registration on first
 * start, stopping a running service on removal, and taking over C:\ProgramData\Vantoro from a
 * student who made it. Ownership and mode are checked with POSIX calls on the host path of that
 * folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service_control.h"
#include "platform/winpath.h"
#include "service/install/install.h"
#include "service/install/provision.h"
#include "service/runtime/settings.h"
#include "shared/nmh/manifest.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/pause_clock.h"
#include "testing/programs.h"
#include "testing/second_user.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using vantoro::testing::eventually;
using vantoro::testing::read_or_empty;
using namespace std::chrono_literals;

constexpr std::string_view kLog = R"(C:\ProgramData\Vantoro\service.log)";
constexpr std::string_view kRunCommand = R"("C:\Program Files\Vantoro\vantoro.exe" --autostart)";

// The product installed as its installer leaves it, with the system's sc.exe in place.
class Installation : public ::testing::Test {
 protected:
  platform::ProgramRun run(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    auto result = platform::run_program(program, args);
    EXPECT_TRUE(result) << result.message();
    // After a failed launch the failure is recorded and an empty ProgramRun comes back, so the
    // checks that follow fail on empty output instead of crashing.
    return result ? *result : platform::ProgramRun{};
  }
  platform::ProgramRun service(std::string_view arg) { return run(service_, {std::string(arg)}); }
  // Every sc verb used here takes the service name as its only argument.
  platform::ProgramRun sc(std::string_view verb) {
    return run(sc_, {std::string(verb), std::string(kServiceName)});
  }

  static std::optional<std::string> run_value() {
    auto value =
        platform::system_registry().get_value(platform::win_join(kMachineRoot, kRunKey), kRunValueName);
    // Empty when the value is missing or is not text.
    if (!value || !value->text()) return std::nullopt;
    return *value->text();
  }

  vantoro::testing::TempRoot root_;
  // apply_service_security runs sc.exe by its full system path, so the tool must be installed
  // exactly there.
  std::string sc_ = vantoro::testing::install_program(VANTORO_SC, R"(C:\Windows\System32\sc.exe)");
  std::string service_ = vantoro::testing::install_program(VANTORO_SERVICE_EXE,
                                                           R"(C:\Program Files\Vantoro\vantoro-service.exe)");
  std::string bridge_ =
      vantoro::testing::install_program(VANTORO_PROBE, R"(C:\Program Files\Vantoro\vantoro-bridge.exe)");
};

TEST_F(Installation, InstallAndUninstallThroughTheServiceProgram) {
  const platform::ProgramRun installed = service("--install");
  EXPECT_EQ(installed.exit_code, 0) << installed.errors;
  // Only the success line goes to standard output. A first install creates the entry, so no update
  // line appears.
  EXPECT_EQ(installed.output, "[INSTALL] Service 'VantoroService' erfolgreich installiert.\n");
  // Provisioning is logged to standard error with the service's log prefix.
  EXPECT_NE(installed.errors.find("[SERVICE][INFO] [PROVISION] Native Messaging Host (HKLM) gesetzt.\n"),
            std::string::npos)
      << installed.errors;

  // What sc.exe shows of the entry.
  const std::string qc = sc("qc").output;
  // Start type 2 because no on-demand entry existed before. The binary path is quoted because it
  // has blanks. The account stays LocalSystem because the configuration never sets one.
  for (std::string_view line :
       {"        START_TYPE         : 2   AUTO_START\n",
        "        BINARY_PATH_NAME   : \"C:\\Program Files\\Vantoro\\vantoro-service.exe\"\n",
        "        DISPLAY_NAME       : Vantoro Focus Guard\n", "        DEPENDENCIES       : EventLog\n",
        "        SERVICE_START_NAME : LocalSystem\n"}) {
    EXPECT_NE(qc.find(line), std::string::npos) << line << qc;
  }
  const std::string failure = sc("qfailure").output;
  // The reset period and the three restart delays come from kFailureResetSeconds and
  // kRestartDelaysMs.
  for (std::string_view line :
       {"RESET_PERIOD (in seconds)    : 600\n", "RESTART -- Delay = 5000 milliseconds.\n",
        "RESTART -- Delay = 30000 milliseconds.\n", "RESTART -- Delay = 60000 milliseconds.\n"}) {
    EXPECT_NE(failure.find(line), std::string::npos) << line << failure;
  }
  // sdshow prints the descriptor between two newlines.
  EXPECT_EQ(sc("sdshow").output, "\n" + std::string(kServiceSecurity) + "\n");
  EXPECT_TRUE(
      sc("qdescription").output.ends_with("\nDESCRIPTION:  " + std::string(kServiceDescription) + "\n"));
  // Autostart is on after a fresh install, so the machine-wide Run value names the desktop app.
  EXPECT_EQ(run_value(), kRunCommand);

  // The browsers find the bridge beside the service.
  EXPECT_TRUE(is_bridge_provisioned());
  // The Chromium manifest names the bridge at its installed path.
  EXPECT_EQ(platform::read_file(nmh::chromium_manifest_path(kNmhDir)).value_or(""),
            nmh::chromium_host_manifest(R"(C:\Program Files\Vantoro\vantoro-bridge.exe)"));

  // A second run updates the entry in place.
  const platform::ProgramRun again = service("--install");
  EXPECT_EQ(again.exit_code, 0);
  // The entry already exists, so the first attempt changes it instead of creating it.
  EXPECT_EQ(again.output,
            "[INSTALL] Bestehender Service aktualisiert (Versuch 1).\n"
            "[INSTALL] Service 'VantoroService' erfolgreich installiert.\n");

  const platform::ProgramRun removed = service("--uninstall");
  EXPECT_EQ(removed.exit_code, 0) << removed.errors;
  EXPECT_EQ(removed.output, "[INSTALL] Service 'VantoroService' erfolgreich deinstalliert.\n");
  // Removal through the service program also clears the system traces.
  EXPECT_NE(removed.errors.find("[PROVISION] System-Spuren entfernt (deprovision).\n"), std::string::npos);
  EXPECT_FALSE(platform::query_service_config(kServiceName).ok());
  EXPECT_FALSE(run_value());
  EXPECT_FALSE(platform::path_exists(kNmhDir));
  // Each Chromium host key is gone from HKEY_LOCAL_MACHINE.
  for (std::string_view key : kChromiumHostKeys) {
    EXPECT_FALSE(platform::system_registry().key_exists(platform::win_join(kMachineRoot, key)));
  }

  // Nothing left to remove: the traces are cleaned all the same, and the failure is reported.
  const platform::ProgramRun nothing = service("--uninstall");
  // Exit code 1: the traces are cleared first, then the missing entry ends the uninstall with
  // kServiceManagerError.
  EXPECT_EQ(nothing.exit_code, 1);
  EXPECT_EQ(nothing.output, "");
  EXPECT_TRUE(
      nothing.errors.ends_with("[PROVISION] System-Spuren entfernt (deprovision).\n"
                               "[INSTALL] Fehler: IO error in winapi call\n"))
      << nothing.errors;
}

TEST_F(Installation, FirstStartRegistersTheBridgeAndUninstallStopsTheRunningService) {
  std::ostringstream out;
  vantoro::testing::PauseClock clock;
  InstallSettings quick;
  quick.clock = &clock;
  // PauseClock records each pause instead of sleeping. The install folder is the parent of the
  // service path.
  ASSERT_TRUE(install_service(InstallTarget{service_, *platform::win_parent(service_)},
                              platform::system_registry(), out, quick)
                  .ok());
  // The library install registers no bridge. That happens only when the service itself starts.
  ASSERT_FALSE(is_bridge_provisioned());

  // The service is started through sc, and the test waits for it to run and for its provisioning
  // log line.
  ASSERT_EQ(sc("start").exit_code, 0);
  ASSERT_TRUE(eventually([] {
    auto status = platform::query_service_status(kServiceName);
    return status && status->current_state == platform::kServiceRunning;
  }));
  ASSERT_TRUE(eventually([] {
    return read_or_empty(kLog).find("[PROVISION] Native Messaging Host (HKLM) gesetzt.") != std::string::npos;
  }));
  EXPECT_TRUE(is_bridge_provisioned());

  ASSERT_TRUE(uninstall_service(out, quick).ok());
  // Exactly one pause of stop_wait, because the service was running. Create and update never
  // retried, so there are no attempt pauses.
  EXPECT_EQ(clock.pauses, std::vector<std::chrono::milliseconds>{2000ms});
  EXPECT_TRUE(out.str().ends_with("[INSTALL] Service 'VantoroService' erfolgreich deinstalliert.\n"));
  // The stop control went out first; the entry goes once the service has stopped.
  EXPECT_TRUE(eventually([] { return !platform::query_service_config(kServiceName).ok(); }));
  // The service logged that it received the stop.
  EXPECT_NE(read_or_empty(kLog).find("Stop-Signal empfangen."), std::string::npos);
}

// The log and the session flag lie in C:\ProgramData\Vantoro, beside the closed state folder: a student who
// could add files there could put a link where the service writes. Even a folder the student made before
// the installation (any user may on Windows) is the service's alone afterwards.
TEST_F(Installation, ClosesTheProgramDataFolderToUsers) {
  vantoro::testing::SecondUser student;
  // The root is opened so the second user can reach the folder at all.
  vantoro::testing::open_to_other_users(root_.path());
  const std::string folder = platform::host_path(kProgramDataDir).value();
  ASSERT_TRUE(platform::create_directories(kProgramDataDir));
  // Before the install the folder belongs to the student and anyone may write to it.
  ASSERT_EQ(::chown(folder.c_str(), student.uid(), student.gid()), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);

  const platform::ProgramRun installed = service("--install");
  ASSERT_EQ(installed.exit_code, 0) << installed.errors;
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // After the install the folder is owned by root with mode 0755, whatever was there before.
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  platform::LaunchOptions as_student;
  as_student.uid = student.uid();
  const std::string touch = platform::windows_path_of("/usr/bin/touch");
  const std::string planted = folder + "/planted";
  // A file creation run as the student must fail and leave no file behind.
  auto made = platform::run_program(touch, {touch, planted}, as_student);
  ASSERT_TRUE(made.ok()) << made.message();
  EXPECT_NE(made->exit_code, 0);
  EXPECT_FALSE(platform::path_exists(platform::windows_path_of(planted)));
  // What a student may still do there: read.
  auto listed = platform::run_program(platform::windows_path_of("/usr/bin/ls"),
                                      {platform::windows_path_of("/usr/bin/ls"), folder}, as_student);
  ASSERT_TRUE(listed.ok()) << listed.message();
  // Listing still succeeds, so reading and searching the folder stay open to the student.
  EXPECT_EQ(listed->exit_code, 0) << listed->errors;
}

}  // namespace
}  // namespace vantoro::service
