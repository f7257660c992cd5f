// The enforcer on a real X11 desktop: Xvfb with openbox, and a real X11 program copied as notepad.exe. Skips
// where Xvfb or openbox is not installed. Screenshots before and after go to the build's screenshots folder.
#include <filesystem>

#include "desktop/enforcer/enforcer_fixture.h"
#include "platform/linux/x11/x11_window_system.h"
#include "testing/eventually.h"
#include "testing/programs.h"
#include "testing/x_display.h"

namespace vantoro::desktop::enforcer {
namespace {

using std::chrono::milliseconds;

class X11EnforcerTest : public EnforcerTest {
 protected:
  void screenshot(const std::string& name) {
    std::filesystem::create_directories(VANTORO_SCREENSHOTS);
    (void)display->run_tool("import", {"-window", "root", std::string(VANTORO_SCREENSHOTS) + "/" + name});
  }
  std::string wm_state(platform::WindowHandle window) {
    return display->run_tool("xprop", {"-id", std::to_string(window), "WM_STATE"});
  }
  std::optional<testing::XDisplay> display = testing::XDisplay::start();
};

TEST_F(X11EnforcerTest, BlockedProgramsWindowIsIconifiedWithinOneCycle) {
  if (!display) GTEST_SKIP() << "no Xvfb with openbox here";
  auto x11 = platform::open_x11_window_system(display->name());
  ASSERT_TRUE(x11) << x11.message();
  platform::WindowSystem& windows_x11 = **x11;

  const std::string program = testing::install_program(VANTORO_X11_WINDOW, R"(C:\Windows\notepad.exe)");
  platform::LaunchOptions options;
  options.environment["DISPLAY"] = display->name();
  auto pid = platform::start_program(program, {program, "Unbenannt - Editor"}, options);
  ASSERT_TRUE(pid) << pid.message();

  // The window manager lists the window and gives it the focus.
  platform::WindowHandle window = 0;
  ASSERT_TRUE(testing::eventually([&] {
    for (auto w : windows_x11.top_level_windows()) {
      if (windows_x11.window_process(w) == *pid) window = w;
    }
    return window != 0 && windows_x11.foreground_window() == window;
  }));
  EXPECT_EQ(windows_x11.window_title(window), "Unbenannt - Editor");
  EXPECT_TRUE(windows_x11.is_visible(window));
  EXPECT_FALSE(windows_x11.is_iconic(window));
  EXPECT_EQ(windows_x11.owner(window), std::nullopt);
  EXPECT_FALSE(windows_x11.is_cloaked(window));
  screenshot("x11_before.png");

  Enforcer on_x11 = enforcer_on({windows_x11});
  serve(enforcing("blocklist", {"notepad.exe"}));
  clock.advance(milliseconds(500));
  on_x11.turn();  // the session starts: the sweep iconifies it
  EXPECT_THAT(console.lines(), ::testing::Contains("out: [ENFORCER] Abgleich minimiert: notepad.exe"));
  EXPECT_TRUE(testing::eventually([&] { return wm_state(window).find("Iconic") != std::string::npos; }))
      << wm_state(window);
  EXPECT_TRUE(windows_x11.is_iconic(window));
  screenshot("x11_after.png");

  // Restored and in front again: the next turn iconifies it from the foreground check.
  (void)display->run_tool("xdotool", {"windowactivate", "--sync", std::to_string(window)});
  ASSERT_TRUE(testing::eventually(
      [&] { return windows_x11.foreground_window() == window && !windows_x11.is_iconic(window); }));
  clock.advance(milliseconds(500));
  on_x11.turn();
  EXPECT_THAT(console.lines(), ::testing::Contains("out: [ENFORCER] Minimiere: notepad.exe"));
  EXPECT_TRUE(testing::eventually([&] { return wm_state(window).find("Iconic") != std::string::npos; }));
  EXPECT_THAT(app.calls(), ::testing::Contains("emit app-blocked \"notepad.exe\""));

  // A window that has gone: every question reads as absent, no request fails the process.
  if (auto process = platform::Process::open(*pid)) {
    ASSERT_TRUE(process->terminate(1));
  }
  (void)platform::wait_for_child(*pid);
  ASSERT_TRUE(testing::eventually([&] { return windows_x11.window_process(window) == 0; }));
  EXPECT_EQ(windows_x11.window_title(window), std::nullopt);
  windows_x11.force_minimise(window);
  EXPECT_FALSE(windows_x11.is_visible(window));
}

}  // namespace
}  // namespace vantoro::desktop::enforcer
