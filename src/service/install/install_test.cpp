/*
 * Tests for install_service, uninstall_service, set_service_autostart and uninstall_traces, run
 * against the shared system registry and service calls with a TempRoot member whose folder also
 * holds the HKLM hive file. The Install fixture can register a service as an earlier install would
 * have left it, seed per-user and machine Run values, and read back the service's configuration
 * and the machine Run value. Every install goes through quick(), so waits between attempts are
 * only recorded by the PauseClock and tests can count them or act during one. install_held runs an
 * install on its own thread and stops it at a step hold, so a test can change the registry or hive
 * before the install goes on.
 */
#include "service/install/install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include "platform/files.h"
#include "platform/step_hold.h"
#include "platform/winpath.h"
#include "service/runtime/settings.h"
#include "testing/eventually.h"
#include "testing/log_capture.h"
#include "testing/pause_clock.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using platform::RegValue;

constexpr std::string_view kInstallDir = R"(C:\Program Files\Vantoro)";
constexpr std::string_view kServiceExe = R"(C:\Program Files\Vantoro\vantoro-service.exe)";
// The machine Run value that install and set_service_autostart are expected to write for
// kInstallDir: the quoted desktop app followed by --autostart.
constexpr std::string_view kRunCommand = R"("C:\Program Files\Vantoro\vantoro.exe" --autostart)";
// The service's own key under HKLM. Tests set a DeleteFlag value here to make the existing service
// count as marked for deletion, and uninstall must remove the whole key.
constexpr std::string_view kServiceKey =
    R"(HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\VantoroService)";
// Full path of the machine-wide Run key, under which kRunValueName is read by machine_run_value().
const std::string kMachineRun = platform::win_join(kMachineRoot, kRunKey);
// Two user hives under kUsersRoot. The Run-value helpers loop over both, and the traces test uses
// both as roots beside HKLM.
const std::vector<std::string> kUsers = {"S-1-5-21-0-0-0-1000", "S-1-5-21-0-0-0-1001"};

std::string user_key(const std::string& sid, std::string_view key) {
  return platform::win_join(platform::win_join(kUsersRoot, sid), key);
}

// A target in which both the service executable and the install folder are known. Tests that need
// the folder to be missing build their own target with std::nullopt.
InstallTarget installed() { return InstallTarget{std::string(kServiceExe), std::string(kInstallDir)}; }

class Install : public ::testing::Test {
 protected:
  // The production periods, waited on a clock that only notes them.
  InstallSettings quick() {
    InstallSettings settings;
    // Only the clock is replaced; every other field keeps InstallSettings' defaults. The pause
    // counts asserted below (nine of 500 ms) therefore come from those defaults.
    settings.clock = &clock_;
    return settings;
  }

  // The helpers and the code under test use this one registry, so values seeded here are exactly
  // what install reads.
  platform::Registry& registry() { return platform::system_registry(); }

  // Registers a service with an old binary path and a non-LocalSystem account, so tests can tell
  // which fields an update rewrites (path, display name, start type) from those it keeps
  // (account). ASSERT_TRUE in this void helper ends only the helper, not the test.
  void create(std::uint32_t start_type) {
    platform::ServiceConfig config;
    config.start_type = start_type;
    config.binary_path = R"(C:\old\vantoro-service.exe)";
    config.account = R"(.\vantoro)";
    ASSERT_TRUE(platform::create_service(kServiceName, config).ok());
  }

  // A "Vantoro" Run value in every user hive, and one of another program that must stay.
  void put_user_run_values() {
    for (const std::string& sid : kUsers) {
      ASSERT_TRUE(registry().set_value(user_key(sid, kRunKey), "Vantoro", RegValue::sz("x.exe")).ok());
      ASSERT_TRUE(registry().set_value(user_key(sid, kRunKey), "Other", RegValue::sz("other.exe")).ok());
    }
  }
  // The "Other" check proves that install deletes only the product's own value and not the whole
  // Run key.
  void expect_user_run_values_gone() {
    for (const std::string& sid : kUsers) {
      EXPECT_FALSE(registry().get_value(user_key(sid, kRunKey), "Vantoro").ok()) << sid;
      EXPECT_TRUE(registry().get_value(user_key(sid, kRunKey), "Other").ok()) << sid;
    }
  }
  std::optional<std::string> machine_run_value() {
    // Returns nullopt both when the value is missing and when it is not text. Tests can then
    // compare directly with kRunCommand or std::nullopt.
    auto value = registry().get_value(kMachineRun, kRunValueName);
    if (!value || !value->text()) return std::nullopt;
    return *value->text();
  }
  // Dereferences the query result without a check, so it may only be called while the service
  // exists.
  std::uint32_t start_type() { return platform::query_service_config(kServiceName)->start_type; }

  Status install(std::ostringstream& out, const InstallTarget& target = installed()) {
    // The default target is installed(), so most tests only pass the stream that collects the
    // printed lines.
    return install_service(target, registry(), out, quick());
  }

  // install with TARGET, held before it claims C:\ProgramData\Vantoro, which comes after its first look at
  // the service (platform/step_hold.h), while MEANWHILE runs.
  Status install_held(std::ostringstream& out, const InstallTarget& target,
                      const std::function<void()>& meanwhile) {
    // As the loop below reads it, the held step announces itself with a reached-<n> entry in this
    // folder and goes on once go-<n> exists. remove_all drops entries left by earlier calls, so
    // only this install's entry is found.
    const std::string hold = root_.path() + "/test-hold";
    std::filesystem::remove_all(hold);
    // Set before the install's thread starts and removed after it ended: nothing reads the environment while
    // it changes.
    const std::string variable(platform::kStepHoldVariable);
    ::setenv(variable.c_str(), ("claim " + std::string(kProgramDataDir)).c_str(), 1);
    // Declared before the future on purpose. The future is destroyed first, and its destructor
    // waits for the install thread, so the variable is unset only after that thread has ended,
    // even on an early return.
    struct Unset {
      std::string name;
      ~Unset() { ::unsetenv(name.c_str()); }
    } unset{variable};
    // std::launch::async forces a thread of its own. out and target are captured by reference and
    // stay alive because get() is called below.
    auto installing = std::async(std::launch::async, [&] { return install(out, target); });
    std::string reached;
    // Polls until a reached- entry appears. The error_code overload yields an empty range instead
    // of throwing while the hold folder does not exist yet. The number after "reached-" is kept to
    // release exactly that hold.
    const bool held = vantoro::testing::eventually([&] {
      std::error_code none_yet;
      for (const auto& entry : std::filesystem::directory_iterator(hold, none_yet)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("reached-")) reached = name.substr(std::string_view("reached-").size());
      }
      return !reached.empty();
    });
    EXPECT_TRUE(held) << "the install never reached its claim";
    if (held) meanwhile();
    // Releases the held step by its number, then waits for the install's Status.
    std::filesystem::create_directories(hold + "/go-" + reached);
    return installing.get();
  }

  vantoro::testing::TempRoot root_;
  vantoro::testing::PauseClock clock_;
};

// Fresh install with no prior service: one success line, every configuration field, the
// description, and failure actions with reset period 600, no reboot message or command, and three
// actions of type 1 with delays 5000, 30000 and 60000 ms.
TEST_F(Install, CreatesTheServiceWithItsWholeConfiguration) {
  put_user_run_values();
  std::ostringstream out;
  const Status installed_ok = install(out);
  ASSERT_TRUE(installed_ok.ok()) << installed_ok.message();
  EXPECT_EQ(out.str(), "[INSTALL] Service 'VantoroService' erfolgreich installiert.\n");

  auto config = platform::query_service_config(kServiceName);
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->service_type, platform::kServiceWin32OwnProcess);
  EXPECT_EQ(config->start_type, platform::kServiceAutoStart);
  EXPECT_EQ(config->error_control, platform::kServiceErrorNormal);
  // Quoted because the path contains spaces; without quotes the service manager could split the
  // path at a space.
  EXPECT_EQ(config->binary_path, R"("C:\Program Files\Vantoro\vantoro-service.exe")");
  EXPECT_EQ(config->load_order_group, "");
  EXPECT_EQ(config->dependencies, std::vector<std::string>{"EventLog"});
  EXPECT_EQ(config->account, "LocalSystem");
  EXPECT_EQ(config->display_name, "Vantoro Focus Guard");
  EXPECT_EQ(*platform::query_service_description(kServiceName),
            "Enforces focus mode for the Vantoro desktop app. Manages app blocking and session timers.");
  const platform::FailureActions restarts{600, "", "", {{1, 5000}, {1, 30000}, {1, 60000}}};
  EXPECT_EQ(*platform::query_service_failure_actions(kServiceName), restarts);
  EXPECT_TRUE(*platform::query_service_failure_actions_flag(kServiceName));

  EXPECT_EQ(machine_run_value(), kRunCommand);
  expect_user_run_values_gone();
}

// Each case gives the existing start type, the one expected after the update, and whether the
// machine Run value should then hold kRunCommand. Demand start stays demand start and the stale
// Run value is removed; disabled becomes auto start; auto start stays. So the Run value is present
// exactly when the result is auto start.
TEST_F(Install, AnExistingServiceKeepsTheUsersAutostartChoice) {
  struct Case {
    std::uint32_t existing;
    std::uint32_t expected;
    bool run_value;
  };
  for (const Case& c : {Case{platform::kServiceDemandStart, platform::kServiceDemandStart, false},
                        Case{platform::kServiceDisabled, platform::kServiceAutoStart, true},
                        Case{platform::kServiceAutoStart, platform::kServiceAutoStart, true}}) {
    SCOPED_TRACE(c.existing);
    create(c.existing);
    // A stale value that differs from kRunCommand shows whether install rewrote it or removed it,
    // rather than simply leaving it.
    ASSERT_TRUE(registry().set_value(kMachineRun, kRunValueName, RegValue::sz("stale")).ok());
    std::ostringstream out;
    ASSERT_TRUE(install(out).ok());
    EXPECT_EQ(out.str(),
              "[INSTALL] Bestehender Service aktualisiert (Versuch 1).\n"
              "[INSTALL] Service 'VantoroService' erfolgreich installiert.\n");
    auto config = platform::query_service_config(kServiceName);
    EXPECT_EQ(config->start_type, c.expected);
    EXPECT_EQ(config->binary_path, R"("C:\Program Files\Vantoro\vantoro-service.exe")");
    EXPECT_EQ(config->display_name, "Vantoro Focus Guard");
    EXPECT_EQ(config->account, R"(.\vantoro)");  // a change leaves the account alone
    EXPECT_EQ(machine_run_value(), c.run_value ? std::optional<std::string>(kRunCommand) : std::nullopt);
    // Removes the service so that the next case's create() starts again from no service.
    ASSERT_TRUE(platform::delete_service(kServiceName).ok());
  }
}

// While DeleteFlag is set, every attempt fails. The install gives up with the service call's error
// after the clock has recorded nine 500 ms pauses, without printing anything or writing the Run
// value.
TEST_F(Install, GivesUpAfterItsAttemptsWhileTheOldEntryIsMarkedForDeletion) {
  create(platform::kServiceDemandStart);
  ASSERT_TRUE(registry().set_value(kServiceKey, "DeleteFlag", RegValue::dword(1)).ok());
  std::ostringstream out;
  const Status result = install(out);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "IO error in winapi call");
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(machine_run_value());
  EXPECT_EQ(clock_.pauses, std::vector<std::chrono::milliseconds>(9, std::chrono::milliseconds(500)));

  // The executable path itself is an error here. DeleteFlag is removed first, so that only the
  // unknown path can cause the failure, and its message must come back unchanged.
  InstallTarget unknown{make_error("Pfad unbekannt"), std::nullopt};
  ASSERT_TRUE(registry().delete_value(kServiceKey, "DeleteFlag").ok());
  EXPECT_EQ(install(out, unknown).message(), "Pfad unbekannt");
}

TEST_F(Install, TheLineNamesTheAttemptThatUpdatedTheService) {
  create(platform::kServiceDemandStart);
  ASSERT_TRUE(registry().set_value(kServiceKey, "DeleteFlag", RegValue::dword(1)).ok());
  // The old entry's deletion is withdrawn during the third pause.
  clock_.on_pause = [&](std::size_t pause) {
    // Pause numbers start at 1. Attempts 1 to 3 fail, the flag is removed during pause 3, and
    // attempt 4 updates the service. That is why the line reads "Versuch 4" and exactly three
    // pauses are recorded.
    if (pause == 3) {
      ASSERT_TRUE(registry().delete_value(kServiceKey, "DeleteFlag").ok());
    }
  };
  std::ostringstream out;
  ASSERT_TRUE(install(out).ok());
  EXPECT_EQ(out.str(),
            "[INSTALL] Bestehender Service aktualisiert (Versuch 4).\n"
            "[INSTALL] Service 'VantoroService' erfolgreich installiert.\n");
  EXPECT_EQ(clock_.pauses.size(), 3u);
}

// A later step fails (no installation folder for the Run value) after the first look at the service failed.
// What the install takes back is what it created, not a service that was there before it or came meanwhile.
TEST_F(Install, AFailedInstallRemovesOnlyAServiceItCreated) {
  // The file behind the HKLM hive. One case overwrites it and later restores it.
  const std::string hive = root_.path() + "/registry/HKLM.json";
  struct Case {
    std::string name;
    bool registered_before;
    // Run at the first look: how the look fails; run before the install goes on: what changed meanwhile.
    std::function<void()> at_first_look;
    std::function<void()> meanwhile;
    bool registered_after;
  };
  // Holds the hive's text between at_first_look and meanwhile. Both lambdas capture it by
  // reference, so it must outlive the loop.
  std::string whole_hive;
  const Case cases[] = {
      {"nothing registered", false, [] {}, [] {}, false},
      // The stand-in's way of a query failing for another cause than a missing entry (on Windows a busy
      // manager, access denied): the service's entry is there but cannot be read at the first look.
      {"the entry unreadable at the first look", true,
       [&] {
         // Saves the complete file and replaces it with text that cannot be parsed; meanwhile
         // writes the saved text back.
         std::ifstream kept(hive);
         whole_hive.assign(std::istreambuf_iterator<char>(kept), {});
         std::ofstream(hive, std::ios::trunc) << "{ damaged";
       },
       [&] { std::ofstream(hive, std::ios::trunc) << whole_hive; }, true},
      {"registered by another after the first look", false, [] {},
       [&] { create(platform::kServiceDemandStart); }, true},
  };
  // With no install folder, every install here fails at the Run value step, after it has placed
  // the service. Whether the service survives depends only on registered_after. With nothing
  // registered, the install created the service and took it back. When the service was unreadable
  // at first, or created meanwhile, it was there when the install placed it, so it is kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.registered_before) create(platform::kServiceDemandStart);
    c.at_first_look();
    std::ostringstream out;
    const Status result =
        install_held(out, InstallTarget{std::string(kServiceExe), std::nullopt}, c.meanwhile);
    EXPECT_EQ(result.message(), "Installationsverzeichnis nicht gefunden");
    // A service that was there when the install placed it was updated, not created.
    EXPECT_EQ(out.str(),
              c.registered_after ? "[INSTALL] Bestehender Service aktualisiert (Versuch 1).\n" : "");
    EXPECT_EQ(platform::query_service_config(kServiceName).ok(), c.registered_after);
    EXPECT_FALSE(platform::path_exists(kProgramDataDir));  // made by this run, taken back
    (void)platform::delete_service(kServiceName);
  }
}

// The first call finds no service, fails with the service call's error and prints nothing. out is
// reused, so the second comparison can be exact only because the first call wrote nothing.
TEST_F(Install, UninstallRemovesTheServiceOrSaysItCouldNot) {
  std::ostringstream out;
  EXPECT_EQ(uninstall_service(out, quick()).message(), "IO error in winapi call");
  EXPECT_EQ(out.str(), "");

  create(platform::kServiceAutoStart);
  ASSERT_TRUE(uninstall_service(out, quick()).ok());
  EXPECT_EQ(out.str(), "[INSTALL] Service 'VantoroService' erfolgreich deinstalliert.\n");
  EXPECT_FALSE(registry().key_exists(kServiceKey));
  EXPECT_TRUE(clock_.pauses.empty());  // a stopped service is not waited for
}

// The sequence covers each switch and each repeat: on gives auto start plus the machine Run value,
// off gives demand start and no Run value. User Run values are seeded again before every step, so
// their removal is checked every time.
TEST_F(Install, AutostartMovesStartTypeAndRunValueTogether) {
  create(platform::kServiceDemandStart);
  for (bool enabled : {true, true, false, false, true}) {
    SCOPED_TRACE(enabled);
    put_user_run_values();
    const Status result = set_service_autostart(enabled, installed(), registry());
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(start_type(), enabled ? platform::kServiceAutoStart : platform::kServiceDemandStart);
    EXPECT_EQ(machine_run_value(), enabled ? std::optional<std::string>(kRunCommand) : std::nullopt);
    expect_user_run_values_gone();
  }
  // Switching off where no Run key exists at all is no failure either.
  ASSERT_TRUE(registry().delete_tree(kMachineRun).ok());
  EXPECT_TRUE(set_service_autostart(false, installed(), registry()).ok());
}

// Even without the folder the service still switches to auto start and the per-user values still
// go. Only the machine Run value cannot be built, and the error names the folder.
TEST_F(Install, AutostartWithoutInstallationFolderSwitchesTheServiceButReportsTheFolder) {
  create(platform::kServiceDemandStart);
  put_user_run_values();
  const Status result =
      set_service_autostart(true, InstallTarget{std::string(kServiceExe), std::nullopt}, registry());
  EXPECT_EQ(result.message(), "Installationsverzeichnis nicht gefunden");
  EXPECT_EQ(start_type(), platform::kServiceAutoStart);
  EXPECT_FALSE(machine_run_value());
  expect_user_run_values_gone();
}

// With no service, set_service_autostart fails before touching any Run value: the machine value
// stays "kept" and both users' values remain.
TEST_F(Install, AutostartWithoutTheServiceLeavesTheRunValuesAlone) {
  put_user_run_values();
  ASSERT_TRUE(registry().set_value(kMachineRun, kRunValueName, RegValue::sz("kept")).ok());
  EXPECT_EQ(set_service_autostart(false, installed(), registry()).message(), "IO error in winapi call");
  EXPECT_EQ(machine_run_value(), "kept");
  for (const std::string& sid : kUsers)
    EXPECT_TRUE(registry().get_value(user_key(sid, kRunKey), "Vantoro").ok());
}

TEST_F(Install, UninstallTracesRemoveExactlyTheProductsKeys) {
  // The product's keys are every Chromium host key plus the Firefox host key and the URL scheme
  // key.
  std::vector<std::string_view> product_keys(kChromiumHostKeys.begin(), kChromiumHostKeys.end());
  product_keys.insert(product_keys.end(), {kFirefoxHostKey, kUrlSchemeKey});
  const std::vector<std::string> roots = {std::string(kMachineRoot),
                                          platform::win_join(kUsersRoot, kUsers[0]),
                                          platform::win_join(kUsersRoot, kUsers[1])};
  for (const std::string& root : roots) {
    for (std::string_view key : product_keys) {
      // A default value on the key and a value in a subkey, so that removal has to take the whole
      // tree.
      ASSERT_TRUE(registry().set_value(platform::win_join(root, key), "", RegValue::sz("x")).ok());
      ASSERT_TRUE(
          registry().set_value(platform::win_join(root, key) + R"(\sub)", "v", RegValue::dword(1)).ok());
    }
    ASSERT_TRUE(
        registry()
            .set_value(platform::win_join(root, kUserProductKey) + R"(\Profiles)", "a", RegValue::sz("b"))
            .ok());
    ASSERT_TRUE(registry().set_value(platform::win_join(root, kRunKey), "Vantoro", RegValue::sz("x")).ok());
    ASSERT_TRUE(registry().set_value(platform::win_join(root, kRunKey), "Other", RegValue::sz("y")).ok());
    // A foreign host beside the product's under the same NativeMessagingHosts parent. It proves
    // removal is per host key, not of the parent key.
    ASSERT_TRUE(
        registry()
            .set_value(platform::win_join(root, R"(Software\Google\Chrome\NativeMessagingHosts\other.host)"),
                       "", RegValue::sz("z"))
            .ok());
  }
  // A subfolder and the manifest inside kNmhDir, so that the folder's removal has to be recursive.
  ASSERT_TRUE(platform::create_directories(platform::win_join(kNmhDir, "sub")).ok());
  ASSERT_TRUE(platform::write_file(platform::win_join(kNmhDir, "com.vantoro.bridge.json"), "{}").ok());

  // logged() captures the log output, and exactly one info line is expected for the whole run.
  EXPECT_EQ(vantoro::testing::logged([&] { uninstall_traces(registry()); }),
            "[SERVICE][INFO] [PROVISION] System-Spuren entfernt (deprovision).\n");

  for (const std::string& root : roots) {
    SCOPED_TRACE(root);
    for (std::string_view key : product_keys)
      EXPECT_FALSE(registry().key_exists(platform::win_join(root, key))) << key;
    EXPECT_FALSE(registry().get_value(platform::win_join(root, kRunKey), "Vantoro").ok());
    EXPECT_TRUE(registry().get_value(platform::win_join(root, kRunKey), "Other").ok());
    EXPECT_TRUE(registry().key_exists(
        platform::win_join(root, R"(Software\Google\Chrome\NativeMessagingHosts\other.host)")));
    // The product's own key goes from the user hives only.
    EXPECT_EQ(registry().key_exists(platform::win_join(root, kUserProductKey)), root == kMachineRoot);
  }
  EXPECT_FALSE(platform::path_exists(kNmhDir));

  // With nothing left, a second run changes nothing and still reports.
  EXPECT_THAT(vantoro::testing::logged([&] { uninstall_traces(registry()); }),
              ::testing::HasSubstr("System-Spuren entfernt"));
}

}  // namespace
}  // namespace vantoro::service
