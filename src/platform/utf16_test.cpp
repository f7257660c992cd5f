/*
 * Tests the UTF-16 conversions. Both directions turn each ill-formed byte or lone surrogate into
 * U+FFFD, and cutting to a unit count keeps a half surrogate pair as U+FFFD.
 */
#include "platform/utf16.h"

#include <gtest/gtest.h>

namespace vantoro::platform {
namespace {

TEST(Utf16, ConvertsBothWaysAndReplacesWhatIsNoText) {
  EXPECT_EQ(to_utf16("Zürich 😀"), u"Zürich 😀");
  EXPECT_EQ(from_utf16(u"Zürich 😀"), "Zürich 😀");
  EXPECT_EQ(to_utf16("a\xff"
                     "b"),
            u"a\uFFFDb");
  const char16_t lone_high[] = {u'a', 0xD83D, u'b', 0};
  EXPECT_EQ(from_utf16(lone_high), "a\uFFFDb");
  const char16_t lone_low[] = {0xDE00, 0};
  EXPECT_EQ(from_utf16(lone_low), "\uFFFD");
  // Seven basic-plane characters count one unit each, and the emoji counts two for its surrogate
  // pair, so the total is 9.
  EXPECT_EQ(utf16_length("Zürich 😀"), 9u);
}

TEST(Utf16, CutsToABufferOfUnits) {
  EXPECT_EQ(cut_to_utf16_units("abc", 5), "abc");
  EXPECT_EQ(cut_to_utf16_units("abcdef", 3), "abc");
  EXPECT_EQ(cut_to_utf16_units("ab😀", 4), "ab😀");
  // Three units hold "ab" and the emoji's high surrogate only, and that surrogate reads back as
  // U+FFFD.
  EXPECT_EQ(cut_to_utf16_units("ab😀", 3), "ab\uFFFD");  // half a surrogate pair
  EXPECT_EQ(cut_to_utf16_units("ab😀", 2), "ab");
  EXPECT_EQ(cut_to_utf16_units("abc", 0), "");
}

}  // namespace
}  // namespace vantoro::platform
