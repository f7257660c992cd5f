// The text of a profile file, read and written.
#include "desktop/profile_store/stored.h"

#include <gtest/gtest.h>

namespace vantoro::desktop::profile_store {
namespace {

TEST(Stored, ReadsOneDocumentByNameOrPositionStrictlyAndNamesWhereItFails) {
  struct Case {
    std::string text;
    std::string_view error;  // empty: reads
  };
  // The accepted cases include the largest u32 version and the positional [version, profiles]
  // form, because stored_from_text does not compare the version with kStoredVersion. The refused
  // cases are compared by exact message, line and column.
  const Case cases[] = {
      {R"({"version":1,"profiles":[{"b":1,"a":[]}]})", ""},
      {R"({"profiles":[],"version":4294967295})", ""},
      // Only this program writes the file: a member of another name is damage (a flipped bit in "profiles").
      {R"({"profiles":[],"version":1,"x":{"y":[]}})",
       "unknown field `x`, expected `version` or `profiles` at line 1 column 30"},
      {R"({"version":1,"profilds":[]})",
       "unknown field `profilds`, expected `version` or `profiles` at line 1 column 23"},
      {R"([1,[{"a":1}]])", ""},
      {R"({"version":1,"profiles":[],"version":1})", "duplicate field `version` at line 1 column 36"},
      {R"({"profiles":[],"version":1,"profiles":[]})", "duplicate field `profiles` at line 1 column 37"},
      {R"({"version":1})", "missing field `profiles` at line 1 column 13"},
      {R"({"version":1.0,"profiles":[]})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 14"},
      {R"({"version":-1,"profiles":[]})", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
      {R"({"version":4294967296,"profiles":[]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
      {R"([1])", "invalid length 1, expected struct Stored with 2 elements at line 1 column 3"},
      {R"([1,[],2])", "trailing characters at line 1 column 7"},
      {R"({"version":1,"profiles":[]} x)", "trailing characters at line 1 column 29"},
      {"\"x\"", "invalid type: string \"x\", expected struct Stored at line 1 column 3"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"version":1,"profiles":[)" + std::string(125, '[') + std::string(126, ']') + "}", ""},
      {R"({"version":1,"profiles":[)" + std::string(126, '[') + std::string(127, ']') + "}",
       "recursion limit exceeded at line 1 column 151"},
  };
  // SCOPED_TRACE puts the input text on every failure, so a failing case can be found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<Stored> stored = stored_from_text(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(stored.ok()) << stored.message();
    } else {
      // An ASSERT failure here ends the whole test, so no later case is reported.
      ASSERT_FALSE(stored.ok());
      EXPECT_EQ(stored.message(), c.error);
    }
  }
}

// Duplicate keys inside a profile value are not refused, unlike duplicates among Stored's own
// members.
TEST(Stored, WritesCompactlyWithTheVersionFirstAndEveryObjectsKeysInByteOrder) {
  // The input has outer spaces, a trailing newline, the version last, the key "b" twice inside one
  // profile, and an escaped character.
  const Result<Stored> stored = stored_from_text(
      " {\"profiles\": [{\"b\": 1, \"a\": {\"d\": 2, \"c\": 3}, \"b\": 4}, [\"\\u00fc\"]], \"version\": "
      "1}\n");
  ASSERT_TRUE(stored.ok()) << stored.message();
  EXPECT_EQ(stored_to_text(*stored),
            "{\"version\":1,\"profiles\":[{\"a\":{\"c\":3,\"d\":2},\"b\":4},[\"\xc3\xbc\"]]}");
  // An empty profile list is still written, as an empty array.
  EXPECT_EQ(stored_to_text(Stored{kStoredVersion, {}}), R"({"version":1,"profiles":[]})");
}

}  // namespace
}  // namespace vantoro::desktop::profile_store
