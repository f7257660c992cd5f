/*
 * Checks that random_bytes returns buffers of exactly the requested length, for zero bytes and for
 * one mebibyte too, and that two 32-byte draws differ.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

namespace vantoro::platform {
namespace {

TEST(Random, GivesFreshBytesOfTheAskedLength) {
  auto a = random_bytes(32);
  auto b = random_bytes(32);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(random_bytes(0)->size(), 0u);
  EXPECT_EQ(random_bytes(1 << 20)->size(), 1u << 20);  // beyond one getrandom call's guarantee
}

}  // namespace
}  // namespace vantoro::platform
