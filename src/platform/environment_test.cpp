#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantoro::platform {
namespace {

TEST(Environment, FindsNamesInAnyLetterCaseAndOnlyTextValues) {
  ::setenv("Vantoro_Env_Test", R"(C:\Users\x)", 1);
  ::setenv("VANTORO_ENV_BAD", "\xff\xfe", 1);
  EXPECT_EQ(environment_variable("Vantoro_Env_Test"), R"(C:\Users\x)");
  EXPECT_EQ(environment_variable("VANTORO_ENV_TEST"), R"(C:\Users\x)");
  EXPECT_EQ(environment_variable("vantoro_env_test"), R"(C:\Users\x)");
  EXPECT_EQ(environment_variable("VANTORO_ENV_BAD"), std::nullopt);
  EXPECT_EQ(environment_variable("VANTORO_ENV_MISSING"), std::nullopt);
  EXPECT_EQ(environment_variable(""), std::nullopt);
  EXPECT_EQ(environment_variable("A=B"), std::nullopt);
  ::unsetenv("Vantoro_Env_Test");
  ::unsetenv("VANTORO_ENV_BAD");
}

}  // namespace
}  // namespace vantoro::platform
