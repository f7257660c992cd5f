// The setup step, the tray handlers and the sign-in callback against the recording application.
#include "desktop/setup/setup_app.h"

#include <gtest/gtest.h>

#include "desktop/commands/recording_app.h"
#include "desktop/context/embedded.h"
#include "platform/files.h"
#include "testing/temp_root.h"

namespace vantoro::desktop {
namespace {

using Calls = std::vector<std::string>;

// A 2 x 1 PNG of the test's own, to tell it from the built-in image.
std::string own_tray_png() { return *image::encode_png({2, 1, std::string(8, '\x7f')}); }

// Each test gets its own TempRoot and RecordingApp; RecordingApp records every request setup_app
// makes as one text line, in order.
class SetupTest : public ::testing::Test {
 protected:
  SetupInputs inputs() {
    // The working folder is fixed at C:\Users\student, where the tray-image test writes its
    // icons\icon.png. The enforcer callback only sets a flag, so a test can tell whether setup got
    // that far.
    return {embedded_icons().tray_png, embedded_icons().window_png, R"(C:\Users\student)",
            [this](AppHandle&) { enforcer_started = true; }};
  }

  testing::TempRoot root;
  RecordingApp app;
  bool enforcer_started = false;
};

TEST_F(SetupTest, BuildsTheTrayShowsTheWindowAndStartsTheEnforcer) {
  ASSERT_TRUE(setup_app(app, inputs()).ok());
  // The order matches setup_app. The icon is 32x32 because no image of its own was written.
  // Starting the enforcer records no call, so it shows up only through the flag.
  EXPECT_EQ(app.calls(), (Calls{"tray menu open=Öffnen quit=Beenden", "keep quit item quit",
                                "tray icon 32x32 Vantoro", "show", "focus", "window icon 128x128"}));
  EXPECT_TRUE(enforcer_started);

  // Closing hides the window and keeps the app.
  ASSERT_TRUE(app.close_handler);
  // The close handler returns false after asking to hide, and "hide" is the last call recorded.
  EXPECT_FALSE(app.close_handler());
  EXPECT_EQ(app.calls().back(), "hide");
}

TEST_F(SetupTest, OnlyTheExactAutostartSwitchKeepsTheWindowHidden) {
  struct Case {
    std::vector<std::string> arguments;
    bool shown;
  };
  const std::string program = R"(C:\Program Files\Vantoro\vantoro.exe)";
  // Only the exact switch hides the window, wherever it stands in the list, even first. Case
  // changes, a value after "=" and a leading space all leave the window shown.
  const Case cases[] = {
      {{program, "--autostart"}, false}, {{program, "vantoro://x", "--autostart"}, false},
      {{"--autostart"}, false},  // the program path is scanned too
      {{program, "--Autostart"}, true},  {{program, "--autostart=1"}, true},
      {{program, " --autostart"}, true}, {{program}, true},
  };
  for (const auto& c : cases) {
    // A fresh RecordingApp per case keeps the "show" count from adding up across cases.
    RecordingApp fresh;
    fresh.process_arguments = c.arguments;
    ASSERT_TRUE(setup_app(fresh, inputs()).ok());
    const Calls calls = fresh.calls();
    // arguments.back() names the case in a failure message.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "show"), c.shown ? 1 : 0) << c.arguments.back();
  }
}

TEST_F(SetupTest, TheTrayImageComesFromTheWorkingFolderElseTheBuiltInOne) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::string tray_call;
  };
  // Only a file that decodes as a PNG changes the icon, to 2x1. A GIF header, an empty file and no
  // file all fall back to the built-in 32x32 image.
  const Case cases[] = {
      {"a PNG of its own", own_tray_png(), "tray icon 2x1 Vantoro"},
      {"no PNG", std::string("GIF89a"), "tray icon 32x32 Vantoro"},
      {"an empty file", std::string(), "tray icon 32x32 Vantoro"},
      {"no file", std::nullopt, "tray icon 32x32 Vantoro"},
  };
  for (const auto& c : cases) {
    // Made anew for each case; the last case, "no file", must not see the icon written by the
    // earlier ones.
    testing::TempRoot fresh_root;
    if (c.file) {
      ASSERT_TRUE(platform::create_directories(R"(C:\Users\student\icons)").ok());
      ASSERT_TRUE(platform::write_file(R"(C:\Users\student\icons\icon.png)", *c.file).ok());
    }
    RecordingApp fresh;
    ASSERT_TRUE(setup_app(fresh, inputs()).ok());
    // Index 2 is the tray icon call, after the menu and keep-quit-item calls.
    EXPECT_EQ(fresh.calls()[2], c.tray_call) << c.what;
  }
}

TEST_F(SetupTest, MenuAndTrayErrorsEndTheSetup) {
  app.menu_error = "kein Menü";
  EXPECT_EQ(setup_app(app, inputs()).message(), "kein Menü");
  // A menu error returns before keep_quit_item, so only the menu call is recorded.
  EXPECT_EQ(app.calls(), Calls{"tray menu open=Öffnen quit=Beenden"});

  RecordingApp no_tray;
  no_tray.tray_error = "kein Tray";
  EXPECT_EQ(setup_app(no_tray, inputs()).message(), "kein Tray");
  // The tray error returns before the enforcer step, so the flag stays false.
  EXPECT_FALSE(enforcer_started);
}

// Each EXPECT_EXIT runs setup in a child process, so the process ending with code 101 and the
// matched message does not reach this test's own app.
TEST_F(SetupTest, InternalErrorsEndTheProcessWithCode101) {
  SetupInputs broken_tray = inputs();
  broken_tray.built_in_tray_png = "no PNG";
  EXPECT_EXIT((void)setup_app(app, broken_tray), ::testing::ExitedWithCode(101),
              "Fallback icon muss geladen werden können");

  SetupInputs broken_window_icon = inputs();
  broken_window_icon.built_in_window_png = "no PNG";
  EXPECT_EXIT((void)setup_app(app, broken_window_icon), ::testing::ExitedWithCode(101),
              "128x128 icon muss ladbar sein");

  // With no window, setup gets past the menu and tray and then stops at the window check.
  app.main_window = false;
  EXPECT_EXIT((void)setup_app(app, inputs()), ::testing::ExitedWithCode(101), "main window must exist");
}

TEST_F(SetupTest, TrayMenuAndIconEvents) {
  ASSERT_TRUE(setup_app(app, inputs()).ok());
  // Only the calls made after setup are compared.
  const std::size_t before = app.calls().size();
  app.tray.on_menu("open");
  app.tray.on_menu("Open");
  app.tray.on_menu("");
  app.tray.on_menu("quit");
  using Event = TrayIconEvent;
  app.tray.on_icon({Event::Kind::Click, Event::Button::Left, Event::State::Down});
  app.tray.on_icon({Event::Kind::Click, Event::Button::Right, Event::State::Up});
  app.tray.on_icon({Event::Kind::DoubleClick, Event::Button::Left, Event::State::Up});
  app.tray.on_icon({Event::Kind::Enter, Event::Button::Left, Event::State::Up});
  app.tray.on_icon({Event::Kind::Click, Event::Button::Left, Event::State::Up});
  const Calls calls = app.calls();
  // Of the menu ids, only the exact "open" and "quit" act. Of the five icon events, only the final
  // left click released brings the window. "quit" is recorded as "exit 0" and the sequence goes on
  // after it.
  EXPECT_EQ(Calls(calls.begin() + static_cast<long>(before), calls.end()),
            (Calls{"show", "unminimize", "focus", "exit 0", "show", "unminimize", "focus"}));

  // Without the window a tray action does nothing.
  RecordingApp windowless;
  windowless.main_window = false;
  on_tray_menu_event(windowless, "open");
  // Even a matching event would do nothing here, since bring_main_window_to_front makes no call
  // without the window.
  on_tray_icon_event(windowless, {});
  EXPECT_TRUE(windowless.calls().empty());
}

TEST_F(SetupTest, ASecondStartBringsTheWindowAndHandsOnTheFirstCallbackOnce) {
  struct Case {
    std::vector<std::string> arguments;
    Calls calls;
  };
  const std::string program = R"(C:\Program Files\Vantoro\vantoro.exe)";
  const Calls front = {"show", "unminimize", "focus"};
  // Builds the three front calls followed by one emit line.
  auto with = [&](std::string emit) {
    Calls calls = front;
    calls.push_back(std::move(emit));
    return calls;
  };
  const Case cases[] = {
      {{program}, front},
      {{program, "vantoro://auth/callback?code=abc"},
       with(R"(emit oauth-callback "vantoro://auth/callback?code=abc")")},
      {{program, "--autostart", "vantoro://a", "vantoro://b"}, with(R"(emit oauth-callback "vantoro://a")")},
      {{program, "vantoro://"}, with(R"(emit oauth-callback "vantoro://")")},
      {{program, "VANTORO://auth?code=abc", "Vantoro://x"}, front},
      {{program, "vantoro:/x", " vantoro://x"}, front},
  };
  for (const auto& c : cases) {
    RecordingApp first;
    // The working folder argument is ignored, so any path will do.
    on_second_instance(first, c.arguments, R"(C:\anywhere)");
    EXPECT_EQ(first.calls(), c.calls) << c.arguments.back();
  }
}

// Exercises find_callback_url alone: nothing without a match, case-sensitive, and the first of
// several.
TEST(DeepLink, TheFirstCallbackAmongTheArguments) {
  EXPECT_EQ(find_callback_url(std::vector<std::string>{"vantoro.exe"}), std::nullopt);
  EXPECT_EQ(find_callback_url(std::vector<std::string>{"vantoro.exe", "VANTORO://x"}), std::nullopt);
  EXPECT_EQ(find_callback_url(std::vector<std::string>{"vantoro.exe", "vantoro://a?code=1", "vantoro://b"}),
            "vantoro://a?code=1");
}

}  // namespace
}  // namespace vantoro::desktop
