// The toast of an upcoming lesson in the running app: vantoro.exe with the real front end on a fresh root and
// python3-dbusmock's notification service on the session bus, which notes what the app sends and plays the
// user's clicks back as the service's signals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/gui_app_fixture.h"

namespace vantoro::desktop {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class ToastInTheApp : public testing::GuiAppFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(install(
        {.app = VANTORO_APP_EXE, .service = VANTORO_SERVICE_EXE, .sc = VANTORO_SC, .page = VANTORO_PAGE}));
  }

  // What the notification service reports when the user picks ACTION of notification ID.
  void invoke_action(int id, const std::string& action) {
    session_.run({"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
                  "/org/freedesktop/Notifications", "--method", "org.freedesktop.DBus.Mock.EmitSignal",
                  "org.freedesktop.Notifications", "ActionInvoked", "us",
                  "[<uint32 " + std::to_string(id) + ">, <'" + action + "'>]"});
  }
};

TEST_F(ToastInTheApp, AnnouncesTheLessonAndAnswersSkipAndClick) {
  const std::string log = root_.path() + "/notifications.log";
  session_.start(
      {"/usr/bin/python3", "-m", "dbusmock", "--session", "--template", "notification_daemon", "-l", log});
  ASSERT_TRUE(testing::eventually([&] { return on_bus("org.freedesktop.Notifications"); }, 60s));
  start_app({"--autostart"});
  ASSERT_TRUE(page_ready()) << app_errors();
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
    return testing::host_file_text(log).find("4b beginnt um 09:00.") != std::string::npos;
  })) << testing::host_file_text(log);
  const std::string sent = testing::host_file_text(log);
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
  EXPECT_TRUE(page_painted());
  std::filesystem::create_directories(VANTORO_GUI_RESULTS);
  EXPECT_TRUE(session_.screenshot(std::string(VANTORO_GUI_RESULTS) + "/toast_default_action.png"));
}

}  // namespace
}  // namespace vantoro::desktop
