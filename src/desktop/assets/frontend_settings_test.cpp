/*
 * Checks that the mode and settings are read, that empty and missing settings both read as empty,
 * and that wrong shapes are refused.
 */
#include "desktop/assets/frontend_settings.h"

#include <gtest/gtest.h>

namespace vantoro::desktop {
namespace {

TEST(FrontendSettings, ReadsTheModeAndItsSettings) {
  auto settings = read_frontend_settings(
      R"({"mode":"desktop-e2e","settings":{"VITE_BACKEND_URL":"http://127.0.0.1:54321","VITE_FONTS_CSS_URL":""}})");
  ASSERT_TRUE(settings.ok()) << settings.message();
  EXPECT_EQ(settings->mode, "desktop-e2e");
  EXPECT_EQ(settings->value("VITE_BACKEND_URL"), "http://127.0.0.1:54321");
  EXPECT_EQ(settings->value("VITE_FONTS_CSS_URL"), "");
  EXPECT_EQ(settings->value("VITE_CRASH_DSN"), "");
}

TEST(FrontendSettings, RefusesAnotherShape) {
  // Refused in turn: empty text, an array, no mode, an empty mode, no settings, and a number as a
  // value.
  for (std::string_view text :
       {"", "[]", R"({"settings":{}})", R"({"mode":"","settings":{}})", R"({"mode":"production"})",
        R"({"mode":"production","settings":{"VITE_X":1}})"}) {
    EXPECT_FALSE(read_frontend_settings(text).ok()) << text;
  }
}

}  // namespace
}  // namespace vantoro::desktop
