/*
 * Checks that known_folder_path takes the roaming and local folders from APPDATA and LocalAppData
 * when they hold a value, and otherwise falls back to the login's profile folder under C:\Users.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace vantoro::platform {
namespace {

// The effective user's account name, from which the fallback profile paths are built.
std::string login() { return ::getpwuid(::geteuid())->pw_name; }

TEST(KnownFolders, TheVariablesWinElseTheLoginsProfileFolders) {
  ::setenv("APPDATA", R"(D:\Profile\Roaming)", 1);
  ::setenv("LocalAppData", R"(D:\Profile\Local)", 1);
  EXPECT_EQ(known_folder_path(KnownFolder::RoamingAppData).value_or(""), R"(D:\Profile\Roaming)");
  EXPECT_EQ(known_folder_path(KnownFolder::LocalAppData).value_or(""), R"(D:\Profile\Local)");

  ::setenv("APPDATA", "", 1);  // an empty value names no folder
  ::unsetenv("LocalAppData");
  // With APPDATA empty and LocalAppData unset, both folders come from the login's profile.
  EXPECT_EQ(known_folder_path(KnownFolder::RoamingAppData).value_or(""),
            R"(C:\Users\)" + login() + R"(\AppData\Roaming)");
  EXPECT_EQ(known_folder_path(KnownFolder::LocalAppData).value_or(""),
            R"(C:\Users\)" + login() + R"(\AppData\Local)");
  ::unsetenv("APPDATA");
}

}  // namespace
}  // namespace vantoro::platform
