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
    bool enabled;
  };
  const Case cases[] = {
      {std::nullopt, true},
      {R"({"enabled": true})", true},
      {R"({})", true},
      {R"({"enabled": false})", false},
      {R"({"enabled": "yes"})", false},
      {R"([true])", false},
      {"{", false},
  };
  for (const Case& c : cases) {
    testing::TempRoot root;
    if (c.file) {
      std::filesystem::create_directories(root.path() + "/shell");
      std::ofstream(root.path() + "/shell/notifications.json") << *c.file;
    }
    EXPECT_EQ(notifications_enabled(), c.enabled) << c.file.value_or("(no file)");
  }
  // A setting that is there but cannot be read.
  testing::TempRoot root;
  std::filesystem::create_directories(root.path() + "/shell/notifications.json");
  EXPECT_FALSE(notifications_enabled());
}

}  // namespace
}  // namespace vantoro::platform
