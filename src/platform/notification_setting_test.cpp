/*
 * Checks notification_setting and notifications_enabled against the shell/notifications.json
 * written under a fresh TempRoot for each case, plus a path that cannot be read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/notifications.h"
#include "testing/temp_root.h"

namespace vantoro::platform {
namespace {

TEST(NotificationSetting, OnByDefaultOffWhenSwitchedOffOrUnreadable) {
  struct Case {
    std::optional<std::string_view> file;
    std::optional<NotificationSetting> setting;  // none: the setting cannot be read
    std::string_view error = "";
  };
  // "setting" outranks "enabled", so {"setting": 2, "enabled": true} is DisabledForUser; an
  // unknown value such as 9 comes through unchanged, and a negative one fails with the parser's
  // message.
  const Case cases[] = {
      {std::nullopt, NotificationSetting::Enabled},
      {R"({"enabled": true})", NotificationSetting::Enabled},
      {R"({})", NotificationSetting::Enabled},
      {R"({"enabled": false})", NotificationSetting::DisabledForApplication},
      {R"({"setting": 0})", NotificationSetting::Enabled},
      {R"({"setting": 2, "enabled": true})", NotificationSetting::DisabledForUser},
      {R"({"setting": 3})", NotificationSetting::DisabledByGroupPolicy},
      {R"({"setting": 4})", NotificationSetting::DisabledByManifest},
      {R"({"setting": 9})", static_cast<NotificationSetting>(9)},
      {R"({"setting": -1})", std::nullopt, "invalid value: integer `-1`, expected u32"},
      {R"({"enabled": "yes"})", std::nullopt, "Die Benachrichtigungseinstellung ist unlesbar"},
      {R"([true])", std::nullopt, "Die Benachrichtigungseinstellung ist kein Objekt"},
      {"{", std::nullopt, "EOF while parsing an object at line 1 column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.value_or("(no file)"));
    // Each case gets its own root, so a file from one case cannot reach the next; with no file the
    // shell folder is not made at all.
    testing::TempRoot root;
    if (c.file) {
      std::filesystem::create_directories(root.path() + "/shell");
      std::ofstream(root.path() + "/shell/notifications.json") << *c.file;
    }
    const Result<NotificationSetting> setting = notification_setting();
    if (c.setting) {
      ASSERT_TRUE(setting.ok()) << setting.message();
      EXPECT_EQ(*setting, *c.setting);
    } else {
      ASSERT_FALSE(setting.ok());
      EXPECT_EQ(setting.message(), c.error);
    }
    // For an error case c.setting is empty, so the comparison is false and notifications_enabled
    // must be false as well; only Enabled gives true.
    EXPECT_EQ(notifications_enabled(), c.setting == NotificationSetting::Enabled);
  }
  // A setting that is there but cannot be read.
  testing::TempRoot root;
  // A directory in the file's place makes the read itself fail, and the OS error text comes back
  // unchanged.
  std::filesystem::create_directories(root.path() + "/shell/notifications.json");
  EXPECT_EQ(notification_setting().message(), "Is a directory (os error 21)");
  EXPECT_FALSE(notifications_enabled());
}

}  // namespace
}  // namespace vantoro::platform
