#include "service/pipe/connection_slots.h"

#include <gtest/gtest.h>

namespace vantoro::service {
namespace {

TEST(ConnectionSlots, OtherPeersGetTheirShareAndTheRestStaysForTheAppAndTheBridge) {
  ConnectionSlots slots(4, 2);
  EXPECT_TRUE(slots.take(true));
  EXPECT_TRUE(slots.take(true));
  EXPECT_FALSE(slots.take(true));  // the share is used up
  EXPECT_TRUE(slots.take(false));
  EXPECT_FALSE(slots.full());
  EXPECT_TRUE(slots.take(false));
  EXPECT_TRUE(slots.full());
  EXPECT_FALSE(slots.take(false));

  EXPECT_TRUE(slots.release(false));  // a full table got a slot back
  EXPECT_FALSE(slots.take(true));     // still no room in the share
  EXPECT_FALSE(slots.release(true));
  EXPECT_TRUE(slots.take(true));
}

TEST(ConnectionSlots, AShareLargerThanTheTableIsTheTable) {
  ConnectionSlots slots(2, 5);
  EXPECT_TRUE(slots.take(true));
  EXPECT_TRUE(slots.take(true));
  EXPECT_TRUE(slots.full());
  EXPECT_FALSE(slots.take(false));
}

}  // namespace
}  // namespace vantoro::service
