#include "service/pipe/connection_slots.h"

#include <gtest/gtest.h>

namespace vantoro::service {
namespace {

constexpr std::size_t kAnyNumber = 100;

TEST(ConnectionSlots, OtherPeersGetTheirShareAndTheRestStaysForTheAppAndTheBridge) {
  ConnectionSlots slots(4, 2, kAnyNumber);
  EXPECT_TRUE(slots.take(1, true));
  EXPECT_TRUE(slots.take(2, true));
  EXPECT_FALSE(slots.take(3, true));  // the share is used up
  EXPECT_TRUE(slots.take(4, false));
  EXPECT_FALSE(slots.full());
  EXPECT_TRUE(slots.take(5, false));
  EXPECT_TRUE(slots.full());
  EXPECT_FALSE(slots.take(6, false));

  EXPECT_TRUE(slots.release(5, false));  // a full table got a slot back
  EXPECT_FALSE(slots.take(3, true));     // still no room in the share
  EXPECT_FALSE(slots.release(1, true));
  EXPECT_TRUE(slots.take(3, true));
}

TEST(ConnectionSlots, AShareLargerThanTheTableIsTheTable) {
  ConnectionSlots slots(2, 5, kAnyNumber);
  EXPECT_TRUE(slots.take(1, true));
  EXPECT_TRUE(slots.take(2, true));
  EXPECT_TRUE(slots.full());
  EXPECT_FALSE(slots.take(3, false));
}

TEST(ConnectionSlots, NoProcessHoldsMoreThanItsOwnWhateverItIs) {
  ConnectionSlots slots(10, 8, 2);
  for (bool other : {false, true}) {
    SCOPED_TRACE(other);
    const std::uint32_t pid = other ? 20 : 10;
    EXPECT_TRUE(slots.take(pid, other));
    EXPECT_TRUE(slots.take(pid, other));
    EXPECT_FALSE(slots.take(pid, other));
    EXPECT_TRUE(slots.take(pid + 1, other));  // another process is not held up by it
  }
  // A slot given back can be taken again by the same process, and only one.
  EXPECT_FALSE(slots.release(10, false));
  EXPECT_TRUE(slots.take(10, false));
  EXPECT_FALSE(slots.take(10, false));
}

}  // namespace
}  // namespace vantoro::service
