#include "shared/text/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantoro::text {
namespace {

TEST(Utf8, AcceptsWellFormedAndRefusesMalformed) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"Grüezi", true},
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xEF\xBF\xBF", true},       // U+FFFF
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xC3", false},              // truncated
      {"a\x80", false},             // lone continuation
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
  EXPECT_EQ(valid_utf8_prefix("ab\xC3"), 2u);
}

// The line reader takes eight ASCII bytes at a time: a line end or a multi-byte form anywhere in such a word,
// and bytes after the line end, must read as the byte-wise rule reads them.
TEST(Utf8, ALineIsReadUpToItsEndAndOnlyThere) {
  const std::string words = "0123456789abcdef0123456789abcdef";
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= 17; ++at) {
    for (const std::string piece :
         {"\n", "\xC3\xBC", "\xF0\x9F\x98\x80\n", "\xC3", "\xFF\n", "\n\xFF", "\r\n"}) {
      lines.push_back(words.substr(0, at) + piece + words.substr(at));
    }
  }
  lines.push_back("");
  lines.push_back(words);
  for (const std::string& bytes : lines) {
    const std::size_t end = std::min(bytes.find('\n'), bytes.size());
    const bool valid = valid_utf8_prefix(bytes.substr(0, end)) == end;
    const auto read = valid_utf8_line(bytes);
    EXPECT_EQ(read.has_value(), valid) << bytes;
    if (read) {
      EXPECT_EQ(*read, end) << bytes;
    }
  }
}

}  // namespace
}  // namespace vantoro::text
