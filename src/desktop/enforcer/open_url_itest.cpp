// open_url_in_browser as the page calls it, starting a real program: a probe installed as chrome.exe with an
// App Paths entry records the arguments it was started with, and nothing is left behind once it ends.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <map>

#include "desktop/commands/command_fixture.h"
#include "desktop/commands/recording_app.h"
#include "desktop/commands/registry.h"
#include "desktop/commands/test_pipes.h"
#include "desktop/commands/test_services.h"
#include "desktop/enforcer/app_paths.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "shared/json/json.h"
#include "testing/eventually.h"
#include "testing/fake_clock.h"
#include "testing/programs.h"
#include "testing/temp_root.h"

namespace vantoro::desktop::enforcer {
namespace {

using commands::UiReply;

// A Windows-style install path for the probe; it is written into App Paths and later matched
// against the image paths of running processes.
constexpr std::string_view kChrome = R"(C:\Program Files\Google\Chrome\Application\chrome.exe)";
constexpr std::string_view kLocal = R"(C:\Users\pupil\AppData\Local)";
constexpr std::string_view kStorePage = "https://chromewebstore.google.com/detail/vantoro/id";

class OpenUrlProcessTest : public ::testing::Test {
 protected:
  // Installs the probe at that path, points the machine hive's App Paths entry at it, writes a
  // Local State that lists only the Default profile, and allows two site roots.
  void SetUp() override {
    testing::install_program(VANTORO_PROBE, kChrome);
    set_app_path(kChrome);
    const std::string user_data = std::string(kLocal) + R"(\Google\Chrome\User Data)";
    ASSERT_TRUE(platform::create_directories(user_data));
    ASSERT_TRUE(platform::write_file(user_data + R"(\Local State)",
                                     R"({"profile":{"info_cache":{"Default":{"name":"Person 1"}}}})"));
    services.local.browser.profiles = [this](std::string_view exe) {
      return discovery.list_browser_profiles(exe);
    };
    services.local.browser.allowed_url_prefixes = {"https://chromewebstore.google.com/",
                                                   "https://addons.mozilla.org/"};
    // The probe reads this variable to learn where to write the arguments it was started with.
    ASSERT_EQ(::setenv("VANTORO_PROBE_RECORD", record.c_str(), 1), 0);
  }
  void TearDown() override {
    ::unsetenv("VANTORO_PROBE_RECORD");
    // Waits for the command's background tasks to finish, so none outlive the fixture.
    EXPECT_TRUE(tasks.wait_idle(testing::kRealLimit));
  }

  void set_app_path(std::string_view path) {
    ASSERT_TRUE(
        services.registry->set_value(R"(HKEY_LOCAL_MACHINE\)" + std::string(kAppPathsKey) + R"(\chrome.exe)",
                                     "", platform::RegValue::sz(std::string(path))));
  }
  UiReply call(std::string_view arguments) {
    return commands::call_command("open_url_in_browser", arguments, context, tasks);
  }
  // The arguments the probe recorded, once it has.
  std::optional<std::vector<std::string>> recorded() {
    // The file is removed after it is read, so the next call waits for a fresh record instead of
    // finding the previous one.
    if (!testing::eventually([&] { return std::filesystem::exists(record); })) return std::nullopt;
    auto text = platform::read_file(platform::windows_path_of(record));
    if (!text) return std::nullopt;
    auto args = json::from_text<std::vector<std::string>>(*text);
    std::filesystem::remove(record);
    if (!args) return std::nullopt;
    return std::move(args).value();
  }
  // Whether a process still runs from our chrome.exe.
  static bool probe_runs() {
    // A process counts only when both its executable name and its full image path match the
    // installed probe.
    for (const platform::ProcessEntry& entry : platform::snapshot_processes()) {
      if (entry.exe != "chrome.exe") continue;
      auto process = platform::Process::open(entry.pid);
      if (process && process->image_path().value_or("") == kChrome) return true;
    }
    return false;
  }

  testing::TempRoot root;
  const std::string record = root.path() + "/chrome-arguments.json";
  BrowserDiscovery discovery{
      {platform::system_registry(), [](std::string_view name) -> std::optional<std::string> {
         if (name == "LOCALAPPDATA") return std::string(kLocal);
         return std::nullopt;
       }}};
  testing::FakeClock clock;
  commands::NoPipe pipe;
  RecordingConsole console;
  RecordingApp app;
  commands::TestServices services{clock, console};
  commands::CommandContext context{{pipe, clock}, app, console, services.local};
  TaskRuntime tasks;
};

TEST_F(OpenUrlProcessTest, TheBrowserGetsTheProfileAndTheUrlAsItsOnlyArgumentsAndLeavesNoZombie) {
  // The padded, mixed-case name is normalised to chrome.exe; Default is listed in Local State, so
  // the profile switch comes before the URL.
  EXPECT_EQ(call(R"({"exe":" Chrome.EXE ","url":")" + std::string(kStorePage) + R"(","profile":"Default"})"),
            UiReply::resolve("null"));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"--profile-directory=Default", std::string(kStorePage)}));

  // A quote and blanks in the URL stay inside its one argument: no shell or command line is built.
  const std::string tricky = R"(https://addons.mozilla.org/a b\" --incognito)";
  // In the JSON request the backslash escapes the quote, so the URL itself holds a bare quote and
  // still starts with an allowed prefix.
  EXPECT_EQ(call(R"({"exe":"chrome.exe","url":")" + tricky + R"(","profile":null})"),
            UiReply::resolve("null"));
  EXPECT_EQ(recorded(), (std::vector<std::string>{R"(https://addons.mozilla.org/a b" --incognito)"}));

  // Both browsers have ended; neither became this process's child, so none lingers as a zombie.
  EXPECT_TRUE(testing::eventually([] { return !probe_runs(); }));
  // waitpid on any child with WNOHANG returns -1 with ECHILD only when this process has no
  // children at all, which shows that the detached starts left none.
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(OpenUrlProcessTest, AMissingProgramGivesTheSystemErrorAndAnUnknownProfileStartsNothing) {
  // Profile 9 is not in Local State, so the call is refused before anything starts; the record
  // check at the end covers both calls.
  EXPECT_EQ(call(R"({"exe":"chrome.exe","url":")" + std::string(kStorePage) + R"(","profile":"Profile 9"})"),
            UiReply::reject("Unbekanntes Profil: Profile 9"));
  // The App Paths value now names a file that does not exist, so the start itself fails and the
  // system's text is passed through.
  set_app_path(R"(C:\Program Files\Google\Chrome\Application\missing.exe)");
  EXPECT_EQ(call(R"({"exe":"chrome.exe","url":")" + std::string(kStorePage) + R"("})"),
            UiReply::reject("Konnte chrome.exe nicht öffnen: No such file or directory (os error 2)"));
  EXPECT_FALSE(std::filesystem::exists(record));
}

}  // namespace
}  // namespace vantoro::desktop::enforcer
