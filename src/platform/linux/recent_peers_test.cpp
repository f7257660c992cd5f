#include "platform/linux/recent_peers.h"

#include <gtest/gtest.h>

#include <map>

namespace vantoro::platform::linux_impl {
namespace {

// A table whose processes run until the test ends them, counting each look at whether one still runs.
class RecentPeersTest : public ::testing::Test {
 protected:
  static RecentPeers::Peer process(std::uint64_t instance) {
    return {std::make_shared<const Fd>(), instance};
  }

  RecentPeers table(std::size_t capacity) {
    return RecentPeers(capacity, [this](const Fd& pidfd) {
      ++looks_;
      return !ended_.contains(&pidfd);
    });
  }

  // The instance kept for PID while it runs.
  static std::optional<std::uint64_t> kept(RecentPeers& peers, std::uint32_t pid) {
    auto peer = peers.running(pid);
    if (!peer) return std::nullopt;
    return peer->instance;
  }

  // An ended process is known by its pidfd's address, so that pidfd is kept here: a table that lets the
  // process go would free it, and a later process's pidfd could be made at the same address.
  void end(const RecentPeers::Peer& peer) { ended_.emplace(peer.pidfd.get(), peer.pidfd); }

  int looks_ = 0;
  std::map<const Fd*, std::shared_ptr<const Fd>> ended_;
};

// A table full but for one of processes that run on, and many short ones that connect once each and end, as a
// busy machine has them: no newcomer looks at the kept ones.
TEST_F(RecentPeersTest, ANewcomerLooksAtNoKeptProcessHoweverFullTheTable) {
  RecentPeers peers = table(kRecentPeers);
  for (std::uint32_t pid = 1; pid < kRecentPeers; ++pid) peers.keep(pid, process(pid));
  looks_ = 0;
  constexpr std::uint32_t kFirstNewcomer = 1000;
  constexpr std::uint32_t kNewcomers = 1000;
  for (std::uint32_t pid = kFirstNewcomer; pid < kFirstNewcomer + kNewcomers; ++pid) {
    ASSERT_FALSE(peers.running(pid));
    const RecentPeers::Peer newcomer = process(pid);
    peers.keep(pid, newcomer);
    if (pid + 1 < kFirstNewcomer + kNewcomers) end(newcomer);
  }
  EXPECT_EQ(looks_, 0);
  EXPECT_EQ(peers.size(), kRecentPeers);
  // A kept one that connects again costs one look at its own pidfd.
  constexpr std::uint32_t kLast = kFirstNewcomer + kNewcomers - 1;
  EXPECT_EQ(kept(peers, kLast), kLast);
  EXPECT_EQ(looks_, 1);
}

TEST_F(RecentPeersTest, AFullTableLetsTheOneThatConnectedLeastLatelyGo) {
  RecentPeers peers = table(3);
  for (std::uint32_t pid = 1; pid <= 3; ++pid) peers.keep(pid, process(pid));
  EXPECT_EQ(kept(peers, 1), 1u);
  peers.keep(4, process(4));
  EXPECT_EQ(kept(peers, 2), std::nullopt);
  EXPECT_EQ(kept(peers, 1), 1u);
  EXPECT_EQ(kept(peers, 3), 3u);
  EXPECT_EQ(kept(peers, 4), 4u);
}

TEST_F(RecentPeersTest, AnEndedProcessIsNeverTakenForANewOneWithItsId) {
  RecentPeers peers = table(2);
  const RecentPeers::Peer first = process(11);
  peers.keep(7, first);
  peers.keep(8, process(12));
  end(first);
  EXPECT_EQ(kept(peers, 7), std::nullopt);
  // Dropped once seen ended: the one that gets its id is kept as itself, and nobody else goes for it.
  peers.keep(7, process(13));
  EXPECT_EQ(kept(peers, 7), 13u);
  EXPECT_EQ(kept(peers, 8), 12u);
}

}  // namespace
}  // namespace vantoro::platform::linux_impl
