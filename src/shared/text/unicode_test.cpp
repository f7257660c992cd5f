#include "shared/text/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace vantoro::text {
namespace {

TEST(ToLower, MapsFullUnicodeCase) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"Chrome.EXE", "chrome.exe"},
      {"C:\\Program Files\\Vantoro\\VANTORO.EXE", "c:\\program files\\vantoro\\vantoro.exe"},
      {"ÄÖÜ.exe", "äöü.exe"},
      {"ΣΟΦΊΑ", "σοφία"},                        // final sigma at the end of a word
      {"ΣΑΣ ΣΑΣ", "σας σας"},                    // and before a blank
      {"İstanbul", "i\xCC\x87stanbul"},          // one letter becomes two code points
      {"ǅ", "ǆ"},                                // title-case digraph
      {"ＡＢＣ", "ａｂｃ"},                      // full-width letters
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, outside the BMP
      {"ß", "ß"},
      {"already lower 123 !?", "already lower 123 !?"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.in), c.out) << c.in;
}

TEST(ToLower, KeepsIllFormedBytes) {
  EXPECT_EQ(to_lower("A\xFF"
                     "B\xC3"),
            "a\xFF"
            "b\xC3");
  EXPECT_EQ(to_lower("Ä\x80Ö"), "ä\x80ö");
}

TEST(ToLower, GrowsPastTheFirstBufferGuess) {
  // Each two-byte İ becomes three bytes, more than the first buffer allows for.
  std::string in;
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    in += "İ";
    expected += "i\xCC\x87";
  }
  EXPECT_EQ(to_lower(in), expected);
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  Ping \r\n", "Ping"},
      {"\xC2\xA0x\xC2\xA0", "x"},                                  // no-break space
      {"\xE3\x80\x80x\xE2\x80\xA8", "x"},                          // ideographic space, line separator
      {"\xC2\x85\x0B\x0Cx y\xE2\x80\x83", "x y"},                  // NEL, VT, FF, em space
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero-width space is not White_Space
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                          // neither is the byte-order mark
      {" \xFF ", "\xFF"},                                          // ill-formed bytes stop the trim
      {" a b ", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(TrimWhiteSpace, ReturnsAViewIntoTheInput) {
  const std::string text = "\t inner \n";
  const std::string_view trimmed = trim_white_space(text);
  EXPECT_EQ(trimmed.data(), text.data() + 2);
  EXPECT_EQ(trimmed.size(), 5u);
}

}  // namespace
}  // namespace vantoro::text
