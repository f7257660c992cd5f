/*
 * Checks the reader's error texts and positions through parse and from_text, the nesting limit on
 * values that are read, and the skip path for record keys outside the fields: it has no depth
 * limit but keeps full syntax checks.
 */
#include <gtest/gtest.h>

#include <string>

#include "shared/json/json.h"

namespace vantoro::json {
namespace {

// An input paired with the complete message its failed read must give, text plus line and column.
struct ErrorCase {
  std::string input;
  std::string message;
};

void expect_value_error(const ErrorCase& c) {
  auto value = parse(c.input);
  ASSERT_FALSE(value.ok()) << c.input;
  EXPECT_EQ(value.message(), c.message) << c.input;
}

TEST(ReaderTest, SyntaxErrorsCarryTheirTextAndPosition) {
  // Columns follow the reader's convention: a peek error gives the 1-based column of the byte
  // looked at, so in "[1 2]" the '2' at offset 3 gives column 4. At the end of input the column is
  // the text length, e.g. 3 for "   ".
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\n\n", "EOF while parsing a value at line 3 column 0"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"tru e", "expected ident at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"[\"\\u12\"]", "invalid escape at line 1 column 7"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\xC3(\"", "invalid unicode code point at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"[1]\n x", "trailing characters at line 2 column 2"},
      {"{\"a\":\n  [1,\n   2,,3]}", "expected value at line 3 column 6"},
  };
  for (const auto& c : cases) expect_value_error(c);
}

TEST(ReaderTest, NestingIsLimitedTo127Levels) {
  // 127 opening brackets spend the budget down to 1. The 128th brings it to 0 and fails at offset
  // 127, reported as column 128.
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(ok).ok());
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  expect_value_error({deep, "recursion limit exceeded at line 1 column 128"});
}

struct Probe {
  std::string name;
  bool operator==(const Probe&) const = default;
};

}  // namespace

// Probe has the single field "name"; the tests below add a key "x" before or after it, and their
// success shows that its value is skipped.
template <>
struct Record<Probe> {
  static constexpr std::string_view description = "struct Probe";
  static constexpr auto fields = std::tuple{field("name", &Probe::name)};
};

namespace {

TEST(ReaderTest, SkippedValuesHaveNoDepthLimit) {
  // Far beyond the 127-level budget of values that are read; the skip path keeps open brackets in
  // a byte stack instead.
  const int depth = 100000;
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  auto probe = from_text<Probe>(R"({"x":)" + deep + R"(,"name":"n"})");
  ASSERT_TRUE(probe.ok()) << probe.message();
  EXPECT_EQ(probe->name, "n");
  // Objects and arrays alternate, so after each ']' the parent is a '{'. The adjacent-']' shortcut
  // never runs, and every close takes the full loop.
  const std::string objects = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "{\"k\":[";
    s += "1";
    for (int i = 0; i < 200; ++i) s += "]}";
    return s;
  }();
  EXPECT_TRUE(from_text<Probe>(R"({"name":"n","x":)" + objects + "}").ok());
}

TEST(ReaderTest, SkippedValuesAreCheckedForSyntax) {
  // Skipped values get the same syntax checks, but some texts differ from the typed path. The
  // trailing comma in "[1,]" is reported as "expected value", since the skipper reads a value
  // after every comma. The '}' after "nul" counts as a wrong letter, giving "expected ident".
  const ErrorCase cases[] = {
      {R"({"x":[1,2})", "expected `,` or `]` at line 1 column 10"},
      {R"({"x":{"a" 1}})", "expected `:` at line 1 column 11"},
      {R"({"x":{1:2}})", "key must be a string at line 1 column 7"},
      {R"({"x":[1,]})", "expected value at line 1 column 9"},
      {R"({"x":01})", "invalid number at line 1 column 7"},
      {R"({"x":"a)"
       "\x01"
       R"("})",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
      {R"({"x":[)", "EOF while parsing a list at line 1 column 6"},
      {R"({"x":[1)", "EOF while parsing a list at line 1 column 7"},
      {R"({"x":nul})", "expected ident at line 1 column 9"},
  };
  for (const auto& c : cases) {
    auto probe = from_text<Probe>(c.input);
    ASSERT_FALSE(probe.ok()) << c.input;
    EXPECT_EQ(probe.message(), c.message) << c.input;
  }
}

}  // namespace
}  // namespace vantoro::json
