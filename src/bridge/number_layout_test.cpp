/*
 * Checks both rewrites with rows of input and expected output. Exponents gain a plus only outside
 * strings, where escaped quotes and backslashes must not end the string early. Floats quoted in
 * reader errors are laid out again as the reply writer does.
 */
#include "bridge/number_layout.h"

#include <gtest/gtest.h>

namespace vantoro::bridge {
namespace {

TEST(NumberLayout, ExponentsGainTheirPlusOutsideStringsOnly) {
  const std::pair<std::string, std::string> rows[] = {
      {"[1e16,2.5e-7,1.5e300,true,false]", "[1e+16,2.5e-7,1.5e+300,true,false]"},
      {R"({"e1":"1e5 \"e2\\","x":[9e15]})", R"({"e1":"1e5 \"e2\\","x":[9e+15]})"},
      {R"({"Success":"ok"})", R"({"Success":"ok"})"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(with_signed_exponents(in), out);
}

// 18446744073709552000.0 becomes 1.8446744073709552e+19 and 0.00000025 becomes 2.5e-7. The values
// 5.0 and -0.0 keep their form. A backtick float inside a quoted string, or in a message of
// another kind, is left as it is.
TEST(NumberLayout, FoundFloatsAreLaidOutAsTheWriterDoes) {
  const std::pair<std::string, std::string> rows[] = {
      {"invalid type: floating point `18446744073709552000.0`, expected u32 at line 1 column 70",
       "invalid type: floating point `1.8446744073709552e+19`, expected u32 at line 1 column 70"},
      {"invalid type: floating point `0.00000025`, expected u32",
       "invalid type: floating point `2.5e-7`, expected u32"},
      {"invalid type: floating point `5.0`, expected u32",
       "invalid type: floating point `5.0`, expected u32"},
      {"invalid type: floating point `-0.0`, expected u32",
       "invalid type: floating point `-0.0`, expected u32"},
      {"invalid type: string \"floating point `1`\", expected u32",
       "invalid type: string \"floating point `1`\", expected u32"},
      {"missing field `active` at line 1 column 3", "missing field `active` at line 1 column 3"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(with_reply_float_layout(in), out);
}

}  // namespace
}  // namespace vantoro::bridge
