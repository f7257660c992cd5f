/*
 * Tests Result through a digit parser: a value or a German message comes back, and value_or stands
 * in on failure. Also checks that a move-only value can be taken out and that Status carries only
 * success or a message.
 */
#include "shared/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantoro {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return make_error("Keine Ziffer");
  return c - '0';
}

TEST(Result, CarriesValueOrGermanMessage) {
  auto good = parse_digit('7');
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);

  auto bad = parse_digit('x');
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.message(), "Keine Ziffer");
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, HoldsMoveOnlyValuesAndVoid) {
  Result<std::unique_ptr<int>> owned = std::make_unique<int>(3);
  // Moving the Result selects the rvalue operator*, which hands the owned pointer over rather than
  // copying it.
  std::unique_ptr<int> taken = *std::move(owned);
  EXPECT_EQ(*taken, 3);

  Status fine;
  EXPECT_TRUE(fine.ok());
  Status failed = make_error("Fehler");
  EXPECT_EQ(failed.message(), "Fehler");
}

}  // namespace
}  // namespace vantoro
