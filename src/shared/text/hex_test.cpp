/*
 * Checks the empty input, the nibble edges 0x00, 0x0f, 0x10, 0x7f, 0x80 and 0xff passed as chars,
 * and a byte span.
 */
#include "shared/text/hex.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vantoro::text {
namespace {

TEST(Hex, EncodesEveryByteAsTwoLowerCaseDigits) {
  EXPECT_EQ(hex_encode(std::string_view{}), "");
  EXPECT_EQ(hex_encode(std::string("\x00\x0f\x10\x7f\x80\xab\xff", 7)), "000f107f80abff");
  const std::array<std::uint8_t, 3> bytes = {0xde, 0xad, 0x01};
  EXPECT_EQ(hex_encode(bytes), "dead01");
}

}  // namespace
}  // namespace vantoro::text
