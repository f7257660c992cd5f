/*
 * Tests environment lookup and %NAME% expansion. Lookup uses the process environment, where a name
 * matches in any letter case and a non-UTF-8 value counts as unset. Expansion runs against a table
 * and against the process environment, checking that unresolved or unmatched percent signs stay as
 * written.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>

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
  // Neither an empty name nor one holding '=' can name a variable.
  EXPECT_EQ(environment_variable("A=B"), std::nullopt);
  ::unsetenv("Vantoro_Env_Test");
  ::unsetenv("VANTORO_ENV_BAD");
}

TEST(Environment, ExpandsReferencesAsWindowsDoes) {
  const std::map<std::string, std::string> table = {
      {"PROGRAMFILES", R"(C:\Program Files)"}, {"WINDIR", R"(C:\Windows)"}, {"EMPTY", ""}};
  // Upper-cases the name before looking it up, so the table answers in any letter case.
  const VariableLookup lookup = [&](std::string_view name) -> std::optional<std::string> {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = table.find(upper);
    return it == table.end() ? std::nullopt : std::optional(it->second);
  };
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"(%ProgramFiles%\App\app.exe)", R"(C:\Program Files\App\app.exe)"},
      {R"(%windir%\a;%WINDIR%\b)", R"(C:\Windows\a;C:\Windows\b)"},
      {"%NOPE%", "%NOPE%"},
      {R"(%NOPE%WINDIR%\x)", R"(%NOPEC:\Windows\x)"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"a%EMPTY%b", "ab"},
      {"%WINDIR", "%WINDIR"},
      {"no references", "no references"},
      {"", ""},
  };
  for (const auto& [text, expanded] : cases) {
    EXPECT_EQ(expand_environment_strings(text, lookup), expanded) << text;
  }
}

TEST(Environment, ExpandsFromTheProcessEnvironment) {
  ::setenv("Vantoro_Expand_Test", "value", 1);
  EXPECT_EQ(expand_environment_strings("<%VANTORO_EXPAND_TEST%>"), "<value>");
  ::unsetenv("Vantoro_Expand_Test");
  // Once unset, the reference stays exactly as written.
  EXPECT_EQ(expand_environment_strings("<%VANTORO_EXPAND_TEST%>"), "<%VANTORO_EXPAND_TEST%>");
}

}  // namespace
}  // namespace vantoro::platform
