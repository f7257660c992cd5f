// The enforcer in the running app: vantoro.exe with the real front end and the real service on a fresh root,
// a session started through the page, and a program copied as notepad.exe whose window is in the window
// model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/window_model.h"
#include "platform/process.h"
#include "testing/eventually.h"
#include "testing/gui_app_fixture.h"
#include "testing/programs.h"

namespace vantoro::desktop {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class EnforcerInTheApp : public testing::GuiAppFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(install(
        {.app = VANTORO_APP_EXE, .service = VANTORO_SERVICE_EXE, .sc = VANTORO_SC, .page = VANTORO_PAGE}));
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
      if (process.pid != notepad_) continue;
      if (auto opened = platform::Process::open(process.pid)) (void)opened->terminate(1);
    }
    GuiAppFixture::TearDown();
  }

  bool output_has(const std::string& line) {
    return testing::eventually([&] { return app_output().find(line) != std::string::npos; }, 30s);
  }
  platform::ModelWindow notepad_window() {
    auto model = platform::read_window_model();
    return model && model->find(1) ? *model->find(1) : platform::ModelWindow{};
  }

  platform::ProcessId notepad_ = 0;
};

TEST_F(EnforcerInTheApp, SessionFromThePageMinimisesTheBlockedProgramAndTellsThePage) {
  start_app();
  ASSERT_TRUE(page_ready()) << app_errors();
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
  // A minimise is two requests; the window is restored only after the second, or it would undo the restore.
  EXPECT_TRUE(testing::eventually([&] { return notepad_window().minimise_posted > 0; }));
  EXPECT_TRUE(notepad_window().iconic);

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

  EXPECT_TRUE(page_painted());
  std::filesystem::create_directories(VANTORO_GUI_RESULTS);
  EXPECT_TRUE(session_.screenshot(std::string(VANTORO_GUI_RESULTS) + "/enforcer_session.png"));
}

}  // namespace
}  // namespace vantoro::desktop
