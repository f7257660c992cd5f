/*
 * Checks the semantic version reader at compile time and at run time. Each accepted text must
 * yield the expected fields and print back byte for byte through text(). Each malformed text must
 * yield nothing.
 */
#include "desktop/context/semantic_version.h"

#include <gtest/gtest.h>

namespace vantoro::desktop {
namespace {

// A static_assert needs a constant expression, so if the reader stops being usable at compile
// time, this file no longer compiles.
static_assert(parse_semantic_version("0.2.0") == SemanticVersion{0, 2, 0, "", ""});

TEST(SemanticVersion, ReadsWhatSemanticVersioningAllows) {
  struct Case {
    std::string_view text;
    SemanticVersion version;
  };
  const Case cases[] = {
      {"0.2.0", {0, 2, 0, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
      {"1.0.0+001", {1, 0, 0, "", "001"}},
      {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, "", ""}},
  };
  for (const Case& c : cases) {
    const auto version = parse_semantic_version(c.text);
    ASSERT_TRUE(version.has_value()) << c.text;
    EXPECT_EQ(*version, c.version) << c.text;
    // The round trip shows that nothing is normalised or dropped: the build "001" keeps its
    // leading zeros, because build identifiers are not checked for them.
    EXPECT_EQ(version->text(), c.text);
  }
}

TEST(SemanticVersion, RefusesEverythingElse) {
  for (std::string_view text :
       {"",         "0.2",        "0.2.0.1",   "v0.2.0",    "0.2.0 ",
        " 0.2.0",   "0.2.0\n",    "01.2.0",    "0.02.0",    "0.2.00",
        "0..0",     "0.2.x",      "-1.2.3",    "1.2.3-",    "1.2.3+",
        "1.2.3-01", "1.2.3-a..b", "1.2.3-a_b", "1.2.3+a+b", "18446744073709551616.0.0"}) {
    // The rows cover a missing or extra part, surrounding white space, leading zeros in a number
    // or a numeric pre-release identifier, empty identifiers, a bad character, a second "+", and a
    // major one past UINT64_MAX.
    EXPECT_FALSE(parse_semantic_version(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace vantoro::desktop
