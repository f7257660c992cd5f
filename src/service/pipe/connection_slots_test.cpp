#include "service/pipe/connection_slots.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vantoro::service {
namespace {

constexpr std::size_t kAnyNumber = 100;
constexpr std::uint64_t kStarted = 5000;

// Process PID, told apart from others of its id by INSTANCE (its creation time on Windows).
platform::PeerProcess process(std::uint32_t pid, std::uint64_t instance = kStarted) {
  return {pid, instance};
}

ConnectionSlots::Limits table(std::size_t total, std::size_t others) {
  return {.total = total, .others = others, .per_process = kAnyNumber, .arriving_per_process = kAnyNumber};
}

TEST(ConnectionSlots, OtherPeersGetTheirShareAndTheRestStaysForTheAppAndTheBridge) {
  ConnectionSlots slots(table(4, 2));
  EXPECT_TRUE(slots.take(process(1), true));
  EXPECT_TRUE(slots.take(process(2), true));
  EXPECT_FALSE(slots.take(process(3), true));  // the share is used up
  EXPECT_TRUE(slots.take(process(4), false));
  EXPECT_FALSE(slots.full());
  EXPECT_TRUE(slots.take(process(5), false));
  EXPECT_TRUE(slots.full());
  EXPECT_FALSE(slots.take(process(6), false));

  slots.request_read(process(5));
  EXPECT_TRUE(slots.release(process(5), false));  // a full table got a slot back
  EXPECT_FALSE(slots.take(process(3), true));     // still no room in the share
  slots.request_read(process(1));
  EXPECT_FALSE(slots.release(process(1), true));
  EXPECT_TRUE(slots.take(process(3), true));
}

TEST(ConnectionSlots, AShareLargerThanTheTableIsTheTable) {
  ConnectionSlots slots(table(2, 5));
  EXPECT_TRUE(slots.take(process(1), true));
  EXPECT_TRUE(slots.take(process(2), true));
  EXPECT_TRUE(slots.full());
  EXPECT_FALSE(slots.take(process(3), false));
}

TEST(ConnectionSlots, ARequestBeingAnsweredStillHoldsItsSlotInTheTableAndTheShare) {
  ConnectionSlots slots({.total = 3, .others = 2, .per_process = kAnyNumber, .arriving_per_process = 1});
  EXPECT_TRUE(slots.take(process(1), true));
  slots.request_read(process(1));
  EXPECT_TRUE(slots.take(process(1), true));
  slots.request_read(process(1));
  EXPECT_FALSE(slots.take(process(1), true));  // the share is used up by the two being answered
  EXPECT_TRUE(slots.take(process(2), false));
  slots.request_read(process(2));
  EXPECT_TRUE(slots.full());
  EXPECT_FALSE(slots.take(process(2), false));

  EXPECT_TRUE(slots.release(process(1), true));  // answered: its slot is free again
  EXPECT_TRUE(slots.take(process(1), true));
}

// What one process may hold, on a table of 20 slots (16 for other peers) where a process holds at most 4
// connections in all, 2 of them with their request still arriving. Each case is a script of steps, a letter
// each with the process after it (1 when none): t takes a slot, x is a take that is refused, r reads the
// request of one of the process's connections, f frees one of them once answered. Each case runs once for
// the desktop application or the bridge and once for another peer.
struct PerProcessCase {
  std::string name;
  std::string script;
};

TEST(ConnectionSlots, NoProcessHoldsMoreThanItsOwnWhateverItIs) {
  const ConnectionSlots::Limits limits{
      .total = 20, .others = 16, .per_process = 4, .arriving_per_process = 2};
  const std::vector<PerProcessCase> cases = {
      {"requests still arriving: the third is refused, another process is not held up", "t t x t2 t2 x2"},
      {"a request read makes room for the next one while it is answered", "t t r t x"},
      {"requests read whose replies are not taken: at most the connections in all", "t r t r t r t r x t2"},
      {"the limit in all counts those still arriving too", "t r t r t t x"},
      {"a connection answered frees its place in all", "t r t r t r t r x f t x"},
      {"one process's connections ending frees nothing of another's limit",
       "t2 r2 t2 r2 t2 r2 t2 r2 t r f x2"},
      {"a process that has ended all of its connections starts afresh", "t r t r f f t t r r t t x"},
  };
  for (const PerProcessCase& c : cases) {
    for (const bool other : {false, true}) {
      SCOPED_TRACE(c.name + (other ? " (another peer)" : " (the application)"));
      ConnectionSlots slots(limits);
      std::istringstream steps(c.script);
      for (std::string step; steps >> step;) {
        SCOPED_TRACE(step);
        const platform::PeerProcess owner =
            process(step.size() > 1 ? static_cast<std::uint32_t>(std::stoul(step.substr(1))) : 1);
        switch (step[0]) {
          case 't':
            EXPECT_TRUE(slots.take(owner, other));
            break;
          case 'x':
            EXPECT_FALSE(slots.take(owner, other));
            break;
          case 'r':
            slots.request_read(owner);
            break;
          case 'f':
            EXPECT_FALSE(slots.release(owner, other));
            break;
          default:
            FAIL() << "no such step";
        }
      }
    }
  }
}

// A process is its id with its creation time: a process that gets the id of an ended one whose connections
// are still open (another process holds them) counts from none, and the ended one's connections count on for
// it.
TEST(ConnectionSlots, ProcessesWithOneIdButOtherCreationTimesCountApart) {
  for (const bool other : {false, true}) {
    SCOPED_TRACE(other ? "another peer" : "the application");
    ConnectionSlots slots({.total = 20, .others = 16, .per_process = 4, .arriving_per_process = 2});
    const platform::PeerProcess ended = process(7, 100);
    const platform::PeerProcess reused = process(7, 250);
    // The ended process's requests still arriving, and its connections in all.
    EXPECT_TRUE(slots.take(ended, other));
    EXPECT_TRUE(slots.take(ended, other));
    EXPECT_FALSE(slots.take(ended, other));
    EXPECT_TRUE(slots.take(reused, other));
    EXPECT_TRUE(slots.take(reused, other));
    EXPECT_FALSE(slots.take(reused, other));
    for (const auto& p : {ended, reused}) {
      slots.request_read(p);
      slots.request_read(p);
      EXPECT_TRUE(slots.take(p, other));
      EXPECT_TRUE(slots.take(p, other));
      EXPECT_FALSE(slots.take(p, other));  // four in all
    }
    // Freeing one of the ended process's connections makes no room for the new one.
    slots.request_read(ended);
    EXPECT_FALSE(slots.release(ended, other));
    EXPECT_FALSE(slots.take(reused, other));
    EXPECT_TRUE(slots.take(ended, other));
  }
}

// A process whose creation time could not be read had ended before the server looked, and its id may name a
// newer process already: its connection is refused and counts against nobody, neither the table, nor the
// share of the other peers, nor any process with that id; and what is let go for it frees nobody's slot.
TEST(ConnectionSlots, AProcessWithoutCreationTimeIsRefusedAndCountsAgainstNobody) {
  ConnectionSlots slots({.total = 2, .others = 1, .per_process = 1, .arriving_per_process = 1});
  const platform::PeerProcess unknown{7, std::nullopt};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(slots.take(unknown, true));
    EXPECT_FALSE(slots.take(unknown, false));
  }
  slots.request_read(unknown);
  EXPECT_TRUE(slots.take(process(7), true));
  EXPECT_TRUE(slots.take(process(8), false));
  EXPECT_TRUE(slots.full());
  for (const bool other : {true, false}) {
    slots.request_read(unknown);
    EXPECT_FALSE(slots.release(unknown, other));
    EXPECT_TRUE(slots.full());
  }
  EXPECT_FALSE(slots.take(process(9), true));
  EXPECT_FALSE(slots.take(process(9), false));
}

}  // namespace
}  // namespace vantoro::service
