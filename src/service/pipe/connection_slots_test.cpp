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

  EXPECT_TRUE(slots.release(false));  // a full table got a slot back
  EXPECT_FALSE(slots.take(3, true));  // still no room in the share
  EXPECT_FALSE(slots.release(true));
  EXPECT_TRUE(slots.take(3, true));
}

TEST(ConnectionSlots, AShareLargerThanTheTableIsTheTable) {
  ConnectionSlots slots(2, 5, kAnyNumber);
  EXPECT_TRUE(slots.take(1, true));
  EXPECT_TRUE(slots.take(2, true));
  EXPECT_TRUE(slots.full());
  EXPECT_FALSE(slots.take(3, false));
}

TEST(ConnectionSlots, NoProcessHoldsMoreRequestsStillArrivingThanItsOwnWhateverItIs) {
  ConnectionSlots slots(10, 8, 2);
  for (bool other : {false, true}) {
    SCOPED_TRACE(other);
    const std::uint32_t pid = other ? 20 : 10;
    EXPECT_TRUE(slots.take(pid, other));
    EXPECT_TRUE(slots.take(pid, other));
    EXPECT_FALSE(slots.take(pid, other));
    EXPECT_TRUE(slots.take(pid + 1, other));  // another process is not held up by it
  }
  // A request read counts against the process no more, while it is answered: the process may send the next.
  slots.request_read(10);
  EXPECT_TRUE(slots.take(10, false));
  EXPECT_FALSE(slots.take(10, false));
  slots.request_read(20);
  EXPECT_TRUE(slots.take(20, true));
  EXPECT_FALSE(slots.take(20, true));
}

TEST(ConnectionSlots, ARequestBeingAnsweredStillHoldsItsSlotInTheTableAndTheShare) {
  ConnectionSlots slots(3, 2, 1);
  EXPECT_TRUE(slots.take(1, true));
  slots.request_read(1);
  EXPECT_TRUE(slots.take(1, true));
  slots.request_read(1);
  EXPECT_FALSE(slots.take(1, true));  // the share is used up by the two being answered
  EXPECT_TRUE(slots.take(2, false));
  slots.request_read(2);
  EXPECT_TRUE(slots.full());
  EXPECT_FALSE(slots.take(2, false));

  EXPECT_TRUE(slots.release(true));  // answered: its slot is free again
  EXPECT_TRUE(slots.take(1, true));
}

}  // namespace
}  // namespace vantoro::service
