// Reading registry values as text, and the autostart value.
#include "desktop/core/registry_string.h"

#include <gtest/gtest.h>

#include "platform/win_error.h"

namespace vantoro::desktop {
namespace {

using platform::RegValue;

constexpr std::string_view kKey = R"(HKEY_LOCAL_MACHINE\Software\Test)";

// Each case stores one value in a fresh memory registry and reads it back. Text types give the
// string, and any other type gives error 222.
TEST(RegistryString, EachValueTypeAsText) {
  struct Case {
    const char* what;
    RegValue value;
    Result<std::string> text;
  };
  const std::string long_text(3'000, 'x');  // beyond the first 2,048-byte buffer
  // {"a","","b"} gives "a\n\nb" because the inner empty string stays. {"a","",""} gives "a"
  // because the trailing separators are cut.
  const Case cases[] = {
      {"plain", RegValue::sz("C:\\a b\\c.exe"), std::string("C:\\a b\\c.exe")},
      {"empty", RegValue::sz(""), std::string("")},
      {"trailing NULs", RegValue::sz(std::string("abc\0\0", 5)), std::string("abc")},
      {"not expanded", RegValue::expand_sz("%X%\\y"), std::string("%X%\\y")},
      {"longer than the first buffer", RegValue::sz(long_text), long_text},
      {"multi a, b", RegValue::multi_sz({"a", "b"}), std::string("a\nb")},
      {"multi with an empty string inside", RegValue::multi_sz({"a", "", "b"}), std::string("a\n\nb")},
      {"multi with empty strings at the end", RegValue::multi_sz({"a", "", ""}), std::string("a")},
      {"multi empty", RegValue::multi_sz({}), std::string("")},
      {"dword", RegValue::dword(1), platform::win_error(222)},
      {"qword", RegValue::qword(1), platform::win_error(222)},
      {"binary", RegValue::binary("ab"), platform::win_error(222)},
  };
  for (const auto& c : cases) {
    auto registry = platform::memory_registry();
    ASSERT_TRUE(registry->set_value(kKey, "v", c.value).ok());
    const auto read = read_registry_string(*registry, kKey, "v");
    ASSERT_EQ(read.ok(), c.text.ok()) << c.what;
    if (read.ok()) {
      EXPECT_EQ(*read, *c.text) << c.what;
    } else {
      EXPECT_EQ(read.message(), c.text.message()) << c.what;
      // Non-text types must also give the system's own message for error 222.
      EXPECT_EQ(read.message(), "The file type being saved or retrieved has been blocked. (os error 222)");
    }
  }
}

// The empty name reads the key's default value. A missing value and a missing key both give error
// code 2.
TEST(RegistryString, MissingValuesAndKeysAndTheDefaultValue) {
  auto registry = platform::memory_registry();
  ASSERT_TRUE(registry->set_value(kKey, "", RegValue::sz("default")).ok());
  EXPECT_EQ(read_registry_string(*registry, kKey, "").value_or("?"), "default");
  EXPECT_EQ(platform::error_code(read_registry_string(*registry, kKey, "missing").error()), 2u);
  EXPECT_EQ(platform::error_code(read_registry_string(*registry, "HKLM\\Software\\None", "v").error()), 2u);
}

// Any value that reads as text turns autostart on, even an empty one or another program's. A
// number or a missing value counts as off.
TEST(RegistryString, AutostartIsOnWhenTheRunValueReadsAsText) {
  struct Case {
    const char* what;
    std::optional<RegValue> value;
    bool enabled;
  };
  const Case cases[] = {
      {"the service's value", RegValue::sz(R"("C:\Program Files\Vantoro\vantoro.exe" --autostart)"), true},
      {"empty text", RegValue::sz(""), true},
      {"another program", RegValue::expand_sz("%SystemRoot%\\other.exe"), true},
      {"a list", RegValue::multi_sz({"x"}), true},
      {"a number", RegValue::dword(1), false},
      {"no value", std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto registry = platform::memory_registry();
    // An unrelated value in the Run key checks that only the service's value counts.
    ASSERT_TRUE(registry->set_value(kRunKey, "Other", RegValue::sz("x")).ok());
    if (c.value) {
      // The value is stored as "vantoro" while kRunValueName is "Vantoro". The true cases
      // therefore expect names to match regardless of case.
      ASSERT_TRUE(registry->set_value(kRunKey, "vantoro", *c.value).ok());
    }
    EXPECT_EQ(read_autostart_enabled(*registry), c.enabled) << c.what;
  }
  EXPECT_FALSE(read_autostart_enabled(*platform::memory_registry()));  // no Run key at all
}

}  // namespace
}  // namespace vantoro::desktop
