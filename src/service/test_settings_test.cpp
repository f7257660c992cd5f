/*
 * Checks that present keys override the defaults, that absent keys keep them, and that unreadable
 * text is refused.
 */
#include "service/test_settings.h"

#include <gtest/gtest.h>

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;

TEST(TestSettings, OverridesApplyAndBadTextIsAnError) {
  auto settings = apply_test_settings(ServiceSettings{}, R"({"timer_cycle_ms":5,"ui_alive_heartbeat_s":0})");
  ASSERT_TRUE(settings.ok()) << settings.message();
  EXPECT_EQ(settings->timer.cycle, 5ms);
  EXPECT_EQ(settings->timer.alive_heartbeat, 0s);
  EXPECT_EQ(settings->timer.unresponsive_after, 60s);

  auto empty = apply_test_settings(ServiceSettings{}, "{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->timer.cycle, 500ms);

  // An empty text, a negative number, a quoted number and an array are each refused with a message
  // that starts with the variable's name.
  for (const char* bad : {"", "{\"timer_cycle_ms\":-1}", "{\"timer_cycle_ms\":\"5\"}", "[1,2,3,4]"}) {
    SCOPED_TRACE(bad);
    auto refused = apply_test_settings(ServiceSettings{}, bad);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message().rfind("VANTORO_TEST_SETTINGS: ", 0), 0u);
  }
}

}  // namespace
}  // namespace vantoro::service
