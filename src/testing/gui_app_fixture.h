#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "testing/gui_session.h"
#include "testing/temp_root.h"

namespace vantoro::testing {

// The builds a GUI test installs, as host paths its test program knows; an empty one is not installed.
struct GuiAppPrograms {
  std::string app = {};      // vantoro.exe
  std::string service = {};  // vantoro-service.exe, beside the app
  std::string bridge = {};   // vantoro-bridge.exe, beside the app
  std::string sc = {};       // sc.exe, in System32
  std::string page = {};     // vantoro-page, the page driver's client
};

// vantoro.exe in a desktop session of its own (GuiSession) on a fresh root, with the page driver on. The
// runtime and XDG folders lie in the root, so nothing of the machine's own session (its handlers, WebKit's
// caches, APPDATA) reaches the app. Tests look at the page through the driver, as the front end calls the
// transport.
class GuiAppFixture : public ::testing::Test {
 protected:
  static constexpr std::string_view kAppFolder = R"(C:\Program Files\Vantoro)";
  static constexpr std::string_view kAppOrigin = "vantoro-app://app";

  // Prepares the session and installs PROGRAMS; a test's SetUp calls it first.
  void install(const GuiAppPrograms& programs);
  // Ends the services started from the app's folder: the launcher starts them detached.
  void TearDown() override;

  // Starts the installed app with ARGUMENTS, its output and errors to app.out and app.err in the root.
  pid_t start_app(const std::vector<std::string>& arguments = {});
  std::string app_output() const;
  std::string app_errors() const;

  // The page driver's answer line to BODY.
  std::string page(const std::string& body);
  // Waits until the window shows the app's own page, loaded: before that the driver may answer from a blank
  // page of another origin, where the page's storage is refused.
  bool page_ready();
  // Waits until the page shows text and the next frames are painted: what a screenshot should catch.
  bool page_painted();

  // The X window id of the visible window "Vantoro"; "" when none is mapped.
  std::string visible_window();
  // Whether NAME has an owner on the session bus.
  bool on_bus(const std::string& name);

  GuiSession session_;
  TempRoot root_;
  std::string driver_ = root_.path() + "/run/driver.sock";
  std::string app_;  // the installed vantoro.exe, as a Windows path

 private:
  std::string page_program_;
};

}  // namespace vantoro::testing
