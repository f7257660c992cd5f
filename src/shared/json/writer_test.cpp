#include "shared/json/writer.h"

#include <gtest/gtest.h>

#include <string>

namespace vantoro::json {
namespace {

// The escaping rule written the slow way, byte by byte.
std::string slowly_quoted(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0x01:
        out += "\\u0001";
        break;
      case 0x1F:
        out += "\\u001f";
        break;
      default:
        out += ch;
    }
  }
  return out + "\"";
}

TEST(WriterTest, EscapesAtEveryPositionOfShortAndLongStrings) {
  // Lengths around the pieces that short strings are checked in (4, 8 and 16 bytes), the 16-byte blocks
  // of the scan and the writer's own buffer; one byte that needs an escape at each position in turn, and
  // none at all. DEL and non-ASCII bytes are written as they are.
  for (const std::size_t length :
       {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 15u, 16u, 17u, 31u, 33u, 511u, 513u, 1500u}) {
    for (const char special : {'"', '\\', '\n', '\x01', '\x1f', '\x7f', '\xe4'}) {
      for (std::size_t at = 0; at <= length; at += (length > 40 ? 97 : 1)) {
        std::string s(length, 'a');
        if (at < length) s[at] = special;
        std::string out = "[";  // the string is appended to what is there
        {
          Writer writer(out);
          writer.begin_array();
          writer.string(s);
          writer.string(std::string(600, 'b'));
          writer.end_array();
        }
        EXPECT_EQ(out, "[[" + slowly_quoted(s) + "," + slowly_quoted(std::string(600, 'b')) + "]")
            << length << " " << at;
      }
    }
  }
}

TEST(WriterTest, TheStringHoldsEveryCompleteValueWhileTheWriterLives) {
  std::string out;
  Writer writer(out);
  writer.begin_object();
  writer.key("a");
  writer.unsigned_integer(1);
  EXPECT_EQ(out, "");
  writer.end_object();
  EXPECT_EQ(out, R"({"a":1})");
}

}  // namespace
}  // namespace vantoro::json
