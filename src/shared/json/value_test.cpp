/*
 * Tests the JSON value layer end to end: text is parsed, written back compact or pretty, and
 * compared with the expected text. Number kinds, shortest float text and the writing of non-finite
 * values are checked too. Each float case also parses its own output and requires the same double,
 * so the shortest form always reads back exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shared/json/json.h"
#include "shared/json/number_text.h"

namespace vantoro::json {
namespace {

struct TextCase {
  const char* input;
  const char* expected;
};

TEST(ValueTest, ReadsAndWritesCompactWithKeysInByteOrder) {
  const TextCase cases[] = {
      {"null", "null"},
      {" true ", "true"},
      {"[1,-2,3.5,\"x\"]", "[1,-2,3.5,\"x\"]"},
      {R"({"b":1,"a":{"d":[],"c":{}},"B":2})", R"({"B":2,"a":{"c":{},"d":[]},"b":1})"},
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {"1.0", "1.0"},
      {"1e2", "100.0"},
      {"-0", "-0.0"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e19"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e18"},
      {R"("a\u00e9\ud83d\ude00\/")", "\"a\xC3\xA9\xF0\x9F\x98\x80/\""},
      {R"("\b\f\n\r\t\"\\\u0001\u007f")", R"("\b\f\n\r\t\"\\\u0001)"
                                          "\x7f\""},
      {"1e-400", "0.0"},
  };
  for (const auto& c : cases) {
    auto value = parse(c.input);
    ASSERT_TRUE(value.ok()) << c.input << ": " << value.message();
    EXPECT_EQ(to_string(*value), c.expected) << c.input;
  }
}

TEST(ValueTest, KeepsNumberKinds) {
  auto value = parse("[1,-1,1.0]");
  ASSERT_TRUE(value.ok());
  const Array& a = *value->as_array();
  EXPECT_EQ(a[0].as_number()->kind(), Number::Kind::Unsigned);
  EXPECT_EQ(a[1].as_number()->kind(), Number::Kind::Signed);
  EXPECT_EQ(a[2].as_number()->kind(), Number::Kind::Float);
  // 1 and 1.0 keep distinct kinds, so they compare unequal.
  EXPECT_FALSE(a[0] == a[2]);
}

TEST(ValueTest, FloatsUseTheShortestFormThatReadsBack) {
  // Plain notation holds from 1e-5 up to 1e15, so 0.00001 and 1000000000000000.0 stay plain while
  // 1e-6 and 1e16 switch to exponent form.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {1500.0, "1500.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1e21, "1e21"},
      {1.5e21, "1.5e21"},
      {123456789012345680000.0, "1.2345678901234568e20"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {0.3, "0.3"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {123.456, "123.456"},
  };
  for (const auto& [x, expected] : cases) {
    std::string out;
    append_f64(out, x);
    EXPECT_EQ(out, expected);
    auto back = parse(out);
    ASSERT_TRUE(back.ok()) << out;
    EXPECT_EQ(back->as_number()->to_double(), x) << out;
  }
}

TEST(ValueTest, NonFiniteNumbersAreWrittenAsNull) {
  // Infinity and NaN have no JSON form, so each is written as null.
  Array a{Value(std::numeric_limits<double>::infinity()), Value(std::nan(""))};
  EXPECT_EQ(to_string(Value(a)), "[null,null]");
  EXPECT_EQ(to_value(std::numeric_limits<double>::quiet_NaN()), Value());
}

TEST(ValueTest, PrettyWriterIndentsByTwoSpaces) {
  // The pretty writer sorts the keys into a, b, e. Empty containers stay on one line, and a scalar
  // or empty top-level value gets no line break.
  auto value = parse(R"({"b":[1,{"c":[]}],"a":{},"e":[[]]})");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(
      to_pretty_string(*value),
      "{\n  \"a\": {},\n  \"b\": [\n    1,\n    {\n      \"c\": []\n    }\n  ],\n  \"e\": [\n    []\n  ]\n}");
  EXPECT_EQ(to_pretty_string(Value(Object{})), "{}");
  EXPECT_EQ(to_pretty_string(Value("x")), "\"x\"");
}

TEST(ValueTest, DisplayOfFloatsInErrorTexts) {
  // Error texts never use an exponent, so 1e21 is spelled out in full and 1.5e-7 becomes
  // 0.00000015.
  const std::pair<double, const char*> cases[] = {
      {1500.0, "1500.0"}, {1e21, "1000000000000000000000.0"}, {1.5e-7, "0.00000015"}, {-0.0, "-0.0"},
      {0.5, "0.5"},
  };
  for (const auto& [x, expected] : cases) EXPECT_EQ(display_f64(x), expected);
}

}  // namespace
}  // namespace vantoro::json
