// The enforcer in the running app: vantoro.exe with the real front end and the real service on a fresh root,
// a session started through the page, and a program copied as notepad.exe whose window is in the window
// model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/window_model.h"
#include "platform/process.h"
#include "testing/eventually.h"
#include "testing/gui_session.h"
#include "testing/programs.h"
#include "testing/temp_root.h"

namespace vantoro::desktop {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr std::string_view kAppFolder = R"(C:\Program Files\Vantoro)";

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class EnforcerInTheApp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.ready()) << session_.error();
    std::filesystem::create_directories(root_.path() + "/run");
    ::chmod((root_.path() + "/run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", (root_.path() + "/run").c_str(), 1);
    ::setenv("VANTORO_TEST_DRIVER", driver_.c_str(), 1);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    testing::install_program(VANTORO_SC, R"(C:\Windows\System32\sc.exe)");
    testing::install_program(VANTORO_SERVICE_EXE, std::string(kAppFolder) + "\\vantoro-service.exe");
    testing::install_program(VANTORO_APP_EXE, std::string(kAppFolder) + "\\vantoro.exe");
    const std::string notepad = testing::install_program(VANTORO_PROBE, R"(C:\Windows\notepad.exe)");
    platform::LaunchOptions detached;
    detached.detached = true;
    auto pid = platform::start_program(notepad, {notepad, "sleep"}, detached);
    ASSERT_TRUE(pid) << pid.message();
    notepad_ = *pid;
    ASSERT_TRUE(platform::write_window_model(
        {.foreground = 1, .windows = {{.handle = 1, .pid = notepad_, .title = "Unbenannt - Editor"}}}));
  }

  void TearDown() override {
    for (const auto& process : platform::snapshot_processes()) {
      const bool ours = process.pid == notepad_ || process.exe == "vantoro-service.exe";
      if (!ours) continue;
      auto opened = platform::Process::open(process.pid);
      if (opened &&
          (process.pid == notepad_ || opened->image_path().value_or("").starts_with(std::string(kAppFolder))))
        (void)opened->terminate(1);
    }
  }

  std::string page(const std::string& body) {
    std::string answer = session_.run({VANTORO_PAGE, driver_, body});
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
  }
  std::string app_output() const { return read_text(root_.path() + "/app.out"); }
  bool output_has(const std::string& line) {
    return testing::eventually([&] { return app_output().find(line) != std::string::npos; }, 30s);
  }
  platform::ModelWindow notepad_window() {
    auto model = platform::read_window_model();
    return model && model->find(1) ? *model->find(1) : platform::ModelWindow{};
  }

  testing::GuiSession session_;
  testing::TempRoot root_;
  std::string driver_ = root_.path() + "/run/driver.sock";
  platform::ProcessId notepad_ = 0;
};

TEST_F(EnforcerInTheApp, SessionFromThePageMinimisesTheBlockedProgramAndTellsThePage) {
  const std::string app = root_.drive_c() + "/Program Files/Vantoro/vantoro.exe";
  session_.start({app}, root_.path() + "/app.out", root_.path() + "/app.err");
  ASSERT_TRUE(
      testing::eventually([&] { return page("return document.readyState") == R"({"ok":"complete"})"; }, 60s))
      << read_text(root_.path() + "/app.err");
  EXPECT_EQ(page("window.__blocked = []; await vantoroShell.listen('app-blocked', p => __blocked.push(p)); "
                 "return 1"),
            R"({"ok":1})");
  // Nothing is touched before a session.
  EXPECT_FALSE(notepad_window().iconic);

  EXPECT_EQ(page(R"(return await vantoroShell.invoke("start_blocklist_mode",
                   {blockedApps: ["notepad.exe"], timerSeconds: 600, lockType: "timer"}))"),
            R"({"ok":"Blocklist aktiviert"})");
  // Within two polls the sweep minimises it.
  EXPECT_TRUE(output_has("[ENFORCER] State changed: active=true")) << app_output();
  EXPECT_TRUE(output_has("[ENFORCER] Abgleich minimiert: notepad.exe")) << app_output();
  EXPECT_TRUE(testing::eventually([&] { return notepad_window().iconic; }));

  // Restored and in front again: minimised within a turn, and the page hears of it.
  ASSERT_TRUE(platform::change_window_model([](platform::WindowModel& model) {
    model.find(1)->iconic = false;
    model.foreground = 1;
    return Status{};
  }));
  EXPECT_TRUE(output_has("[ENFORCER] Minimiere: notepad.exe")) << app_output();
  EXPECT_TRUE(testing::eventually([&] { return notepad_window().iconic; }));
  EXPECT_TRUE(testing::eventually([&] { return page("return __blocked") == R"({"ok":["notepad.exe"]})"; }))
      << page("return __blocked");

  std::filesystem::create_directories(VANTORO_GUI_RESULTS);
  EXPECT_TRUE(session_.screenshot(std::string(VANTORO_GUI_RESULTS) + "/enforcer_session.png"));
}

}  // namespace
}  // namespace vantoro::desktop
