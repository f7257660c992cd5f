// The toast of an upcoming lesson: what it shows, what its activations do, and the notification setting.
#include "desktop/commands/toast_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop/commands/command_fixture.h"
#include "desktop/toasts/upcoming_toast.h"

namespace vantoro::desktop::commands {
namespace {

using platform::NotificationSetting;

// Runs the commands through the fixture's call and its recording app, whose calls() lists every
// toast, emit and window operation as a string in order.
class ToastCommandsTest : public CommandFixture {
 protected:
  // Each value goes through json::to_string, so keys holding quotes reach the command intact.
  UiReply notify(std::string_view key, std::string_view class_name, std::string_view label = "08:00") {
    return call("notify_upcoming_teacher_session",
                R"({"occurrenceKey":)" + json::to_string(std::string(key)) + R"(,"className":)" +
                    json::to_string(std::string(class_name)) + R"(,"startsAtLabel":)" +
                    json::to_string(std::string(label)) + "}");
  }
  // Activates toast INDEX (in the order shown) with ACTION.
  void activate(std::size_t index, std::string_view action) {
    // Being an ASSERT inside a void helper, a failure only leaves activate; the test goes on with
    // its next line.
    ASSERT_LT(index, app.toasts.size());
    app.toasts[index].on_activated(action);
  }
  // Keeps only emits and window operations, so each check sees what activations did, not the
  // toasts shown.
  std::vector<std::string> calls_after_toasts() const {
    std::vector<std::string> calls;
    for (const std::string& call : app.calls())
      if (!call.starts_with("toast ")) calls.push_back(call);
    return calls;
  }
};

TEST_F(ToastCommandsTest, ShowsALongSilentToastWithOneButtonAndTheNamesAsGiven) {
  // The class name enters the body unescaped; the recorded call lists title, body, the long and
  // silent flags and the one button as argument=label.
  EXPECT_EQ(notify("r1@2025-03-10T07:00:00.000000Z", "3a & 3b <Mathe>", "08:00"), UiReply::resolve("null"));
  EXPECT_EQ(app.calls(),
            (std::vector<std::string>{"toast Fokus-Session beginnt gleich: Die Session für 3a & 3b "
                                      "<Mathe> beginnt um 08:00. (long) (silent) "
                                      "[skip=Teilnahme absagen]"}));

  // Setting toast_error makes show_toast fail with this text, which must come back after the
  // prefix.
  app.toast_error = "Der Benachrichtigungsdienst ist nicht erreichbar";
  EXPECT_EQ(notify("k", "3a"),
            UiReply::reject(
                "Windows-Notification fehlgeschlagen: Der Benachrichtigungsdienst ist nicht erreichbar"));
  // The failed toast is not recorded, so only the first one exists.
  EXPECT_EQ(app.toasts.size(), 1u);

  // Without startsAtLabel the argument parsing rejects the call before the command runs.
  EXPECT_EQ(
      call("notify_upcoming_teacher_session", R"({"occurrenceKey":"k","className":"3a"})"),
      UiReply::reject("invalid args `startsAtLabel` for command `notify_upcoming_teacher_session`: command "
                      "notify_upcoming_teacher_session missing required key startsAtLabel"));
}

TEST_F(ToastCommandsTest, SkipReportsExactlyItsOwnKeyAndAnyOtherActivationBringsUpTheWindow) {
  ASSERT_EQ(notify("r1@2025-03-10T07:00:00.000000Z", "3a"), UiReply::resolve("null"));
  ASSERT_EQ(notify("r2@\"x\"", "3b"), UiReply::resolve("null"));

  // Activating the second toast reports its own key, not the first toast's.
  activate(1, "skip");
  EXPECT_EQ(calls_after_toasts(), (std::vector<std::string>{R"(emit upcoming-session-skipped "r2@\"x\"")"}));

  // A click on the body, a differently cased or padded argument and an empty one all raise the
  // window.
  for (std::string_view other : {"default", "Skip", "skip ", ""}) {
    SCOPED_TRACE(other);
    // Counting first lets each round compare only the calls it added.
    const std::size_t before = calls_after_toasts().size();
    activate(0, other);
    const auto calls = calls_after_toasts();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
              (std::vector<std::string>{"show", "unminimize", "focus"}));
  }
  // The first toast's callback still answers after several clicks, so one toast can be activated
  // more than once.
  activate(0, "skip");
  EXPECT_EQ(calls_after_toasts().back(), R"(emit upcoming-session-skipped "r1@2025-03-10T07:00:00.000000Z")");

  // Without window "main" nothing is tried, and an argument that could not be read counts as a click.
  app.main_window = false;
  const std::size_t before = calls_after_toasts().size();
  // With no window "main", an unread argument adds no call at all.
  on_toast_activated(app, "k", std::nullopt);
  EXPECT_EQ(calls_after_toasts().size(), before);
  app.main_window = true;
  on_toast_activated(app, "k", std::nullopt);
  EXPECT_EQ(calls_after_toasts().back(), "focus");
}

// toast_xml escapes &, <, >, " and ' as entities in the XML, while the body field itself keeps
// them raw.
TEST(UpcomingToast, IsBuiltWithoutTheSystemAndEscapedForWindowsToastXml) {
  const toasts::UpcomingToast toast = toasts::upcoming_session_toast("3a & 3b <\"Mathe\">", "08:00 'Uhr'");
  EXPECT_EQ(toast.body, "Die Session für 3a & 3b <\"Mathe\"> beginnt um 08:00 'Uhr'.");
  EXPECT_EQ(
      toasts::toast_xml(toast),
      "<toast duration=\"long\"><visual><binding template=\"ToastGeneric\"><text>Fokus-Session beginnt "
      "gleich</text><text>Die Session für 3a &amp; 3b &lt;&quot;Mathe&quot;&gt; beginnt um 08:00 "
      "&apos;Uhr&apos;.</text></binding></visual><audio silent=\"true\"/><actions><action "
      "content=\"Teilnahme absagen\" arguments=\"skip\" activationType=\"foreground\"/></actions></toast>");
}

TEST_F(ToastCommandsTest, TheBlockFollowsTheNotificationSetting) {
  struct Case {
    std::string_view file;
    UiReply reply;
  };
  // An empty file text means no file is written; {"enabled":false} and codes 1, 4 and 77 all give
  // "app", and broken JSON is rejected with the parser's message.
  const Case cases[] = {
      {"", UiReply::resolve("null")},
      {R"({"setting":0})", UiReply::resolve("null")},
      {R"({"setting":1})", UiReply::resolve(R"("app")")},
      {R"({"enabled":false})", UiReply::resolve(R"("app")")},
      {R"({"setting":2})", UiReply::resolve(R"("user")")},
      {R"({"setting":3})", UiReply::resolve(R"("policy")")},
      {R"({"setting":4})", UiReply::resolve(R"("app")")},
      {R"({"setting":77})", UiReply::resolve(R"("app")")},
      {"{", UiReply::reject("EOF while parsing an object at line 1 column 1")},
  };
  const std::string file = root.path() + "/shell/notifications.json";
  std::filesystem::create_directories(root.path() + "/shell");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Removing first keeps each case from seeing the file of the one before.
    std::filesystem::remove(file);
    if (!c.file.empty()) std::ofstream(file) << c.file;
    EXPECT_EQ(call("get_notification_block"), c.reply);
  }
  std::filesystem::remove(file);
  // A directory where the file should be makes the read fail, and the OS error comes back as the
  // rejection.
  std::filesystem::create_directories(file);
  EXPECT_EQ(call("get_notification_block"), UiReply::reject("Is a directory (os error 21)"));
}

}  // namespace
}  // namespace vantoro::desktop::commands
