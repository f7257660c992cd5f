// The toast of an upcoming lesson in the running app: vantoro.exe with the real front end on a fresh root and
// python3-dbusmock's notification service on the session bus, which notes what the app sends and plays the
// user's clicks back as the service's signals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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

class ToastInTheApp : public ::testing::Test {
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
    app_ = testing::install_program(VANTORO_APP_EXE, std::string(kAppFolder) + "\\vantoro.exe");
  }

  void TearDown() override {
    for (const auto& process : platform::snapshot_processes()) {
      if (process.exe != "vantoro-service.exe") continue;
      auto opened = platform::Process::open(process.pid);
      if (opened && opened->image_path().value_or("").starts_with(std::string(kAppFolder)))
        (void)opened->terminate(1);
    }
  }

  std::string page(const std::string& body) {
    std::string answer = session_.run({VANTORO_PAGE, driver_, body});
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
  }
  std::string app_errors() const { return read_text(root_.path() + "/app.err"); }
  std::string visible_window() {
    std::string id = session_.run({"xdotool", "search", "--onlyvisible", "--name", "^Vantoro$"});
    return id.substr(0, id.find('\n'));
  }
  bool on_bus(const std::string& name) {
    return session_
               .run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/",
                     "--method", "org.freedesktop.DBus.NameHasOwner", name})
               .find("true") != std::string::npos;
  }
  // What the notification service reports when the user picks ACTION of notification ID.
  void invoke_action(int id, const std::string& action) {
    session_.run({"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
                  "/org/freedesktop/Notifications", "--method", "org.freedesktop.DBus.Mock.EmitSignal",
                  "org.freedesktop.Notifications", "ActionInvoked", "us",
                  "[<uint32 " + std::to_string(id) + ">, <'" + action + "'>]"});
  }

  testing::GuiSession session_;
  testing::TempRoot root_;
  std::string driver_ = root_.path() + "/run/driver.sock";
  std::string app_;
};

TEST_F(ToastInTheApp, AnnouncesTheLessonAndAnswersSkipAndClick) {
  const std::string log = root_.path() + "/notifications.log";
  session_.start(
      {"/usr/bin/python3", "-m", "dbusmock", "--session", "--template", "notification_daemon", "-l", log});
  ASSERT_TRUE(testing::eventually([&] { return on_bus("org.freedesktop.Notifications"); }, 60s));
  session_.start({root_.drive_c() + "/Program Files/Vantoro/vantoro.exe", "--autostart"},
                 root_.path() + "/app.out", root_.path() + "/app.err");
  ASSERT_TRUE(
      testing::eventually([&] { return page("return document.readyState") == R"({"ok":"complete"})"; }, 60s))
      << app_errors();
  EXPECT_EQ(visible_window(), "");

  EXPECT_EQ(page(R"(return await vantoroShell.invoke("get_notification_block", {}))"), R"({"ok":null})");
  EXPECT_EQ(page("window.__skipped = []; await vantoroShell.listen('upcoming-session-skipped', "
                 "p => __skipped.push(p)); return 1"),
            R"({"ok":1})");
  const std::string first = "r1@2025-03-10T07:00:00.000000Z";
  const std::string second = "r2@2025-03-10T08:00:00.000000Z";
  EXPECT_EQ(page(R"(return await vantoroShell.invoke("notify_upcoming_teacher_session", {occurrenceKey: ")" +
                 first + R"(", className: "3a & 3b <Gruppe>", startsAtLabel: "08:00"}))"),
            R"({"ok":null})");
  EXPECT_EQ(page(R"(return await vantoroShell.invoke("notify_upcoming_teacher_session", {occurrenceKey: ")" +
                 second + R"(", className: "4b", startsAtLabel: "09:00"}))"),
            R"({"ok":null})");
  // Title, the body as markup (the service announces body-markup), the body click and the one button, silent,
  // and the long expiry.
  ASSERT_TRUE(testing::eventually([&] {
    return read_text(log).find("4b beginnt um 09:00.") != std::string::npos;
  })) << read_text(log);
  const std::string sent = read_text(log);
  EXPECT_THAT(sent, HasSubstr(R"("Fokus-Session beginnt gleich" "Die Session für 3a &amp; 3b &lt;Gruppe&gt; )"
                              R"(beginnt um 08:00." ["default", "Öffnen", "skip", "Teilnahme absagen"])"));
  EXPECT_THAT(sent, HasSubstr(R"("suppress-sound": True)"));
  EXPECT_THAT(sent, HasSubstr("} 25000"));

  // Skipping the second reports its key only, and the window stays hidden.
  invoke_action(2, "skip");
  EXPECT_TRUE(testing::eventually([&] {
    return page("return __skipped") == R"({"ok":[")" + second + R"("]})";
  })) << page("return __skipped");
  EXPECT_EQ(visible_window(), "");

  // A click on the first one's body brings up the window.
  invoke_action(1, "default");
  EXPECT_TRUE(testing::eventually([&] { return !visible_window().empty(); })) << app_errors();
  EXPECT_EQ(page("return __skipped"), R"({"ok":[")" + second + R"("]})");
  EXPECT_EQ(page("while (!document.body.innerText.trim()) await new Promise(r => setTimeout(r, 50));"
                 "for (let i = 0; i < 10; ++i) await new Promise(r => requestAnimationFrame(r)); return 1"),
            R"({"ok":1})");
  std::filesystem::create_directories(VANTORO_GUI_RESULTS);
  EXPECT_TRUE(session_.screenshot(std::string(VANTORO_GUI_RESULTS) + "/toast_default_action.png"));
}

}  // namespace
}  // namespace vantoro::desktop
