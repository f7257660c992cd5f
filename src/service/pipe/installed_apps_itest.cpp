// The installed-app list over the pipe: the real service scans the computer it runs on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "apps/msix_source.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "service/runtime/settings.h"
#include "testing/file_text.h"
#include "testing/pe_file.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using platform::RegValue;

// Machine-wide and per-user uninstall roots plus the App Paths root; each ends in a backslash so a
// subkey name can be appended directly.
constexpr std::string_view kUninstall = R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr std::string_view kUserUninstall = R"(HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr std::string_view kAppPaths = R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\)";

// Fails the test if the registry write is refused; as a fatal assertion inside a void helper it
// returns only from this helper, not from the calling test.
void set(std::string_view key, std::string_view name, std::string_view text) {
  ASSERT_TRUE(platform::system_registry().set_value(key, name, RegValue::sz(std::string(text))));
}

// Four executables are written as PE files so the scan finds real binaries; only Firefox (HKLM)
// and User Tool (HKCU) are expected back, showing both uninstall roots are read.
TEST(InstalledApps, TheServiceAnswersWithTheProgramsOfItsRegistry) {
  vantoro::testing::TempRoot root;
  for (const char* exe :
       {R"(C:\Program Files\Mozilla Firefox\firefox.exe)", R"(C:\Program Files\Notes\unins000.exe)",
        R"(C:\Users\x\AppData\Local\UserTool\usertool.exe)", R"(C:\Windows\explorer.exe)"}) {
    ASSERT_TRUE(vantoro::testing::write_pe_file(exe));
  }
  const std::string firefox = std::string(kUninstall) + "Mozilla Firefox";
  set(firefox, "DisplayName", "Mozilla Firefox");
  set(firefox, "DisplayIcon", R"(C:\Program Files\Mozilla Firefox\firefox.exe,0)");
  set(firefox, "InstallLocation", R"(C:\Program Files\Mozilla Firefox)");
  const std::string notes = std::string(kUninstall) + "Notes_is1";
  set(notes, "DisplayName", "Notes");
  set(notes, "DisplayIcon", R"(C:\Program Files\Notes\unins000.exe)");
  set(notes, "UninstallString", R"("C:\Program Files\Notes\unins000.exe" /SILENT)");
  const std::string user_tool = std::string(kUserUninstall) + "UserTool";
  set(user_tool, "DisplayName", "User Tool");
  set(user_tool, "DisplayIcon", R"(C:\Users\x\AppData\Local\UserTool\usertool.exe)");
  set(std::string(kAppPaths) + "explorer.exe", "", R"(C:\Windows\explorer.exe)");

  vantoro::testing::StandaloneService service(
      vantoro::testing::StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_SEND},
      kServicePipeName);
  ASSERT_TRUE(service.ready());
  // The uninstaller and the shell are not offered.
  EXPECT_EQ(
      service.ask_as_app("\"GetInstalledApps\""),
      R"({"AppList":[)"
      R"({"exe":"firefox.exe","name":"Mozilla Firefox","icon_source":"C:\\Program Files\\Mozilla Firefox\\firefox.exe"},)"
      R"({"exe":"usertool.exe","name":"User Tool","icon_source":"C:\\Users\\x\\AppData\\Local\\UserTool\\usertool.exe"}]})"
      "\n");
}

// A package's manifest replaced by a pipe that nobody writes: the scan passes it over and answers.
TEST(InstalledApps, AManifestThatIsAPipeDoesNotHoldTheReplyUp) {
  // Sets up two packages: one whose manifest is a FIFO, and a normal one whose manifest names
  // Notes.exe.
  vantoro::testing::TempRoot root;
  const std::string packages = std::string(apps::kPackageRepositoryKey) + "\\";
  const std::string pipe_folder = R"(C:\Program Files\WindowsApps\Example.Pipe_1.0.0.0_x64__abc)";
  ASSERT_TRUE(platform::system_registry().create_key(packages + "Example.Pipe_1.0.0.0_x64__abc"));
  ASSERT_TRUE(platform::create_directories(pipe_folder));
  // Opening a FIFO for reading blocks until a writer appears, so if the scan read this manifest
  // the reply would never arrive.
  ASSERT_EQ(::mkfifo(platform::host_path(pipe_folder + R"(\AppxManifest.xml)")->c_str(), 0600), 0);
  const std::string notes_folder = R"(C:\Program Files\WindowsApps\Example.Notes_2.1.0.0_x64__abc)";
  set(packages + "Example.Notes_2.1.0.0_x64__abc", "DisplayName", "Notes");
  ASSERT_TRUE(platform::create_directories(notes_folder));
  ASSERT_TRUE(platform::write_file(notes_folder + R"(\AppxManifest.xml)",
                                   R"(<Application Id="App" Executable="Notes.exe"/>)"));
  ASSERT_TRUE(vantoro::testing::write_pe_file(notes_folder + R"(\Notes.exe)"));

  vantoro::testing::StandaloneService service(
      vantoro::testing::StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_SEND},
      kServicePipeName);
  ASSERT_TRUE(service.ready());
  // Only the normal package is listed; its executable name comes back lower-cased, and its icon
  // source is a shell:AppsFolder path built from the package's name, its publisher suffix and the
  // manifest's Application Id.
  EXPECT_EQ(
      service.ask_as_app("\"GetInstalledApps\""),
      R"({"AppList":[{"exe":"notes.exe","name":"Notes","icon_source":"shell:AppsFolder\\Example.Notes_abc!App"}]})"
      "\n");
}

std::string golden(std::string_view name) {
  // Opened in binary mode so line endings are compared byte for byte; a file that cannot be opened
  // yields an empty string.
  std::ifstream file(std::string(VANTORO_WHOLE_SCAN_GOLDEN) + "/" + std::string(name), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The environment the fixture program printed, one NAME=value per line.
std::map<std::string, std::string> parse_environment(std::string_view lines) {
  std::map<std::string, std::string> environment;
  std::istringstream in{std::string(lines)};
  for (std::string line; std::getline(in, line);) {
    // Splits at the first '=', so "A=b=c" maps A to "b=c"; lines without '=' are skipped, and a
    // repeated name keeps its last value.
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) environment[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return environment;
}

TEST(InstalledApps, TheServiceScansAllFiveSourcesOfTheWholeScanFixture) {
  vantoro::testing::TempRoot root;
  const std::string fixture = platform::windows_path_of(VANTORO_APP_FIXTURE);
  // The fixture receives its own path as argv[0] and the temporary root as its one argument; it
  // fills that root and prints the environment the service should run with.
  auto filled = platform::run_program(fixture, {fixture, root.path()});
  ASSERT_TRUE(filled.ok()) << filled.message();
  ASSERT_EQ(filled->exit_code, 0) << filled->errors;
  const auto environment = parse_environment(filled->output);
  ASSERT_TRUE(environment.contains("VANTORO_APP_SCAN_CSV")) << filled->output;

  // The printed environment is handed to the service, with a twenty-second readiness limit.
  vantoro::testing::StandaloneService service(
      vantoro::testing::StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_SEND},
      kServicePipeName, std::chrono::seconds(20), environment);
  ASSERT_TRUE(service.ready());
  EXPECT_EQ(service.ask_as_app("\"GetInstalledApps\""), golden("apps.json"));
  // Besides the reply, the CSV the service writes to the path named by VANTORO_APP_SCAN_CSV must
  // match its golden file; a missing CSV reads as empty.
  EXPECT_EQ(vantoro::testing::read_or_empty(environment.at("VANTORO_APP_SCAN_CSV")),
            golden("candidates.csv"));
}

}  // namespace
}  // namespace vantoro::service
