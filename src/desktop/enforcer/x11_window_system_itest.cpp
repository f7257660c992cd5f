// The enforcer on a real X11 desktop: Xvfb with openbox, and a real X11 program copied as notepad.exe. Skips
// where Xvfb or openbox is not installed, and fails with the reason where they are but do not come up.
// Screenshots before and after go to the build's screenshots folder.
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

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
  bool iconic(platform::WindowHandle window) { return wm_state(window).find("Iconic") != std::string::npos; }
  void activate(platform::WindowHandle window) {
    (void)display->run_tool("xdotool", {"windowactivate", "--sync", std::to_string(window)});
  }

  // A real X11 program copied as notepad.exe, started on the display.
  Result<platform::ProcessId> start_notepad() {
    const std::string program = testing::install_program(VANTORO_X11_WINDOW, R"(C:\Windows\notepad.exe)");
    platform::LaunchOptions options;
    options.environment["DISPLAY"] = display->name();
    return platform::start_program(program, {program, "Unbenannt - Editor"}, options);
  }
  // PID's window once the manager lists it and has given it the focus; 0 when that does not come.
  platform::WindowHandle window_of(platform::WindowSystem& windows, platform::ProcessId pid) {
    platform::WindowHandle window = 0;
    (void)testing::eventually([&] {
      for (auto w : windows.top_level_windows()) {
        if (windows.window_process(w) == pid) window = w;
      }
      return window != 0 && windows.foreground_window() == window;
    });
    return window;
  }
  void end(platform::ProcessId pid) {
    if (auto process = platform::Process::open(pid)) (void)process->terminate(1);
    (void)platform::wait_for_child(pid);
  }

  // The display's windows, with notepad.exe's window mapped and in front.
  void SetUp() override {
    EnforcerTest::SetUp();
    if (!testing::XDisplay::available()) GTEST_SKIP() << "no Xvfb with openbox here";
    ASSERT_TRUE(display) << display.message();
    auto opened = platform::open_x11_window_system(display->name());
    ASSERT_TRUE(opened) << opened.message();
    x11 = std::move(*opened);
    auto pid = start_notepad();
    ASSERT_TRUE(pid) << pid.message();
    notepad = *pid;
    window = window_of(*x11, notepad);
    ASSERT_NE(window, 0u);
  }
  void TearDown() override {
    if (notepad != 0) end(notepad);
  }

  Result<testing::XDisplay> display = testing::XDisplay::start();
  std::unique_ptr<platform::WindowSystem> x11;
  platform::ProcessId notepad = 0;
  platform::WindowHandle window = 0;
};

TEST_F(X11EnforcerTest, BlockedProgramsWindowIsIconifiedWithinOneCycle) {
  platform::WindowSystem& windows_x11 = *x11;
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
  activate(window);
  ASSERT_TRUE(testing::eventually(
      [&] { return windows_x11.foreground_window() == window && !windows_x11.is_iconic(window); }));
  clock.advance(milliseconds(500));
  on_x11.turn();
  EXPECT_THAT(console.lines(), ::testing::Contains("out: [ENFORCER] Minimiere: notepad.exe"));
  EXPECT_TRUE(testing::eventually([&] { return iconic(window); }));
  EXPECT_THAT(app.calls(), ::testing::Contains("emit app-blocked \"notepad.exe\""));

  // A window that has gone: every question reads as absent, no request fails the process.
  end(std::exchange(notepad, 0));
  ASSERT_TRUE(testing::eventually([&] { return windows_x11.window_process(window) == 0; }));
  EXPECT_EQ(windows_x11.window_title(window), std::nullopt);
  windows_x11.force_minimise(window);
  EXPECT_FALSE(windows_x11.is_visible(window));
}

TEST_F(X11EnforcerTest, TheServerNamesAWindowsProcessWhateverTheWindowSaysOfItself) {
  platform::WindowSystem& windows_x11 = *x11;
  const platform::ProcessId pid = notepad;
  // The desktop app, as a forged property would name it.
  const std::string app_program =
      testing::install_program("/bin/sleep", R"(C:\Program Files\Vantoro\vantoro.exe)");
  auto app_pid = platform::start_program(app_program, {app_program, "3600"});
  ASSERT_TRUE(app_pid) << app_pid.message();

  struct Case {
    const char* what;
    std::vector<std::string> xprop;  // what is done to the window's _NET_WM_PID
    const char* mode;
    std::vector<std::string> apps;
  };
  const std::string id = std::to_string(window);
  const std::vector<std::string> remove = {"-id", id, "-remove", "_NET_WM_PID"};
  const std::vector<std::string> forge = {"-id", id,     "-f",          "_NET_WM_PID",
                                          "32c", "-set", "_NET_WM_PID", std::to_string(*app_pid)};
  const std::vector<std::string> honest = {"-id", id,     "-f",          "_NET_WM_PID",
                                           "32c", "-set", "_NET_WM_PID", std::to_string(pid)};
  const Case cases[] = {
      {"no property, block list", remove, "blocklist", {"notepad.exe"}},
      {"no property, allow list", remove, "allowlist", {}},
      {"forged to the app's pid, block list", forge, "blocklist", {"notepad.exe"}},
      {"forged to the app's pid, allow list", forge, "allowlist", {"calc.exe"}},
      {"honest, block list", honest, "blocklist", {"notepad.exe"}},
  };
  Enforcer on_x11 = enforcer_on({windows_x11});
  for (const auto& c : cases) {
    (void)display->run_tool("xprop", c.xprop);
    EXPECT_EQ(windows_x11.window_process(window), pid) << c.what;
    activate(window);
    ASSERT_TRUE(testing::eventually([&] {
      return windows_x11.foreground_window() == window && !windows_x11.is_iconic(window);
    })) << c.what;
    serve(enforcing(c.mode, c.apps));
    clock.advance(std::chrono::seconds(2));
    on_x11.turn();
    EXPECT_TRUE(testing::eventually([&] { return iconic(window); })) << c.what << ": " << wm_state(window);
  }
  EXPECT_THAT(display->run_tool("xprop", {"-id", id, "_NET_WM_PID"}),
              ::testing::HasSubstr("_NET_WM_PID(CARDINAL) = " + std::to_string(pid)));
  end(*app_pid);
}

TEST_F(X11EnforcerTest, AWindowComingToTheForegroundEndsTheWaitAndIsExaminedAtOnce) {
  platform::WindowSystem& windows_x11 = *x11;

  // Nothing changes: the wait lasts its limit. Another window in front already: it ends at once.
  EXPECT_EQ(windows_x11.wait_for_foreground_change(window, milliseconds(20)),
            platform::ForegroundWait::quiet);
  EXPECT_EQ(windows_x11.wait_for_foreground_change(std::nullopt, milliseconds(60'000)),
            platform::ForegroundWait::changed);

  // The session starts and the sweep iconifies the window; brought back, it is minimised within the rest
  // between two turns, without waiting for the next.
  EnforcerPeriods periods;
  periods.cycle = milliseconds(50);
  Enforcer on_x11 = enforcer_on({windows_x11}, periods);
  serve(enforcing("blocklist", {"notepad.exe"}));
  clock.advance(milliseconds(500));
  on_x11.turn();
  ASSERT_TRUE(testing::eventually([&] { return iconic(window); }));
  console.clear();
  std::atomic<bool> resting{true};
  std::thread rest([&] {
    // The fake clock stands still, so each wait lasts the whole cycle of real time.
    while (resting) on_x11.rest();
  });
  // Without --sync: the window may be gone from the front before xdotool would see it there.
  (void)display->run_tool("xdotool", {"windowactivate", std::to_string(window)});
  EXPECT_TRUE(testing::eventually([&] { return iconic(window) && !console.lines().empty(); }))
      << wm_state(window);
  resting = false;
  rest.join();
  EXPECT_THAT(console.lines(), ::testing::Contains("out: [ENFORCER] Minimiere: notepad.exe"));
  EXPECT_EQ(service.count("GetEnforcementState"), 1);  // no turn came between
}

}  // namespace
}  // namespace vantoro::desktop::enforcer
