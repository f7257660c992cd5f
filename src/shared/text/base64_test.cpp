/*
 * Tests base64 against the RFC 4648 vectors in both alphabets and round-trips byte strings of
 * lengths 0, 37, 74 up to 222 drawn from all 256 byte values. Also checks the exact German message
 * for each refused spelling.
 */
#include "shared/text/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace vantoro::text {
namespace {

TEST(Base64, EncodesAndDecodesTheRfcVectors) {
  struct Case {
    std::string bytes;
    std::string standard;
    std::string url;
  };
  // The last two rows use bytes whose 6-bit groups are 62, 63, 62, 63, so the alphabets' differing
  // symbols appear, and zero bytes, which must come back as two bytes rather than none.
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {std::string("\xFB\xFF\xBF", 3), "+/+/", "-_-_"},
      {std::string("\0\0", 2), "AAA=", "AAA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.standard);
    EXPECT_EQ(base64_encode(c.bytes, Base64Alphabet::UrlUnpadded), c.url);
    auto standard = base64_decode(c.standard);
    ASSERT_TRUE(standard.ok()) << c.standard << ": " << standard.message();
    EXPECT_EQ(*standard, c.bytes);
    auto url = base64_decode(c.url, Base64Alphabet::UrlUnpadded);
    ASSERT_TRUE(url.ok()) << c.url << ": " << url.message();
    EXPECT_EQ(*url, c.bytes);
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Lengths step by 37 so that all three tail sizes occur: 37 leaves 1 byte after whole groups, 74
  // leaves 2 and 111 leaves 0.
  for (std::size_t length = 0; length <= all.size(); length += 37) {
    const std::string bytes = all.substr(0, length);
    for (auto alphabet : {Base64Alphabet::Standard, Base64Alphabet::UrlUnpadded}) {
      auto decoded = base64_decode(base64_encode(bytes, alphabet), alphabet);
      ASSERT_TRUE(decoded.ok()) << decoded.message();
      EXPECT_EQ(*decoded, bytes);
    }
  }
}

// In "Zh==" the symbol h is 33, whose low four bits 0001 would fall beyond the one decoded byte,
// so it is refused while "Zg==" (g is 32) is accepted.
TEST(Base64, RefusesEverythingButTheOneValidSpelling) {
  struct Case {
    Base64Alphabet alphabet;
    std::string text;
    std::string message;
  };
  const auto standard = Base64Alphabet::Standard;
  const auto url = Base64Alphabet::UrlUnpadded;
  // The length check comes before any character check, so "Zm9v\nYmFy" (nine characters) fails on
  // its length while "Zm9\nYmFy" (eight) fails on the line feed at position 4.
  const Case cases[] = {
      {standard, "Zg", "Base64-Text hat eine ungültige Länge"},
      {standard, "Zg=", "Base64-Text hat eine ungültige Länge"},
      {standard, "Zm9vY", "Base64-Text hat eine ungültige Länge"},
      {standard, "Zg==\n", "Base64-Text hat eine ungültige Länge"},
      {standard, " Zg=", "Ungültiges Base64-Zeichen 0x20 an Stelle 1"},
      {standard, "Zm9v\nYmFy", "Base64-Text hat eine ungültige Länge"},
      {standard, "Zm9\nYmFy", "Ungültiges Base64-Zeichen 0x0A an Stelle 4"},
      {standard, "Zg=A", "Ungültiges Base64-Zeichen \"=\" an Stelle 3"},
      {standard, "Z===", "Ungültiges Base64-Zeichen \"=\" an Stelle 2"},
      {standard, "====", "Ungültiges Base64-Zeichen \"=\" an Stelle 1"},
      {standard, "Zg==Zg==", "Ungültiges Base64-Zeichen \"=\" an Stelle 3"},
      {standard, "-_-_", "Ungültiges Base64-Zeichen \"-\" an Stelle 1"},
      {standard, "Zh==", "Ungültiges letztes Base64-Zeichen an Stelle 2"},
      {standard, "Zm9=", "Ungültiges letztes Base64-Zeichen an Stelle 3"},
      {standard, "Zm\xC3\xA4", "Ungültiges Base64-Zeichen 0xC3 an Stelle 3"},
      {url, "Zg==", "Ungültiges Base64-Zeichen \"=\" an Stelle 3"},
      {url, "Zm8=", "Ungültiges Base64-Zeichen \"=\" an Stelle 4"},
      {url, "+/+/", "Ungültiges Base64-Zeichen \"+\" an Stelle 1"},
      {url, "Zm9vY", "Base64-Text hat eine ungültige Länge"},
      {url, "Zh", "Ungültiges letztes Base64-Zeichen an Stelle 2"},
  };
  for (const auto& c : cases) {
    auto decoded = base64_decode(c.text, c.alphabet);
    ASSERT_FALSE(decoded.ok()) << c.text;
    EXPECT_EQ(decoded.message(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace vantoro::text
