/*
 * Keeps the recent-peer table as a list ordered most recent first, plus a pid map of list
 * iterators. running looks at one pidfd and moves a hit to the front; keep refreshes or inserts at
 * the front and evicts from the back.
 */
#include "platform/linux/recent_peers.h"

#include <poll.h>

namespace vantoro::platform::linux_impl {

bool pidfd_still_runs(const Fd& pidfd) {
  pollfd ended{pidfd.get(), POLLIN, 0};
  // A zero timeout makes poll return at once, and 0 ready descriptors means the pidfd is not yet
  // readable; an invalid pidfd counts as ended.
  return pidfd.valid() && ::poll(&ended, 1, 0) == 0;
}

std::optional<RecentPeers::Peer> RecentPeers::running(std::uint32_t pid) {
  const auto found = by_pid_.find(pid);
  if (found == by_pid_.end()) return std::nullopt;
  const Order::iterator kept = found->second;
  if (!still_runs_(*kept->peer.pidfd)) {
    order_.erase(kept);
    by_pid_.erase(found);
    return std::nullopt;
  }
  order_.splice(order_.begin(), order_, kept);
  return kept->peer;
}

void RecentPeers::keep(std::uint32_t pid, Peer peer) {
  if (const auto found = by_pid_.find(pid); found != by_pid_.end()) {
    found->second->peer = std::move(peer);
    order_.splice(order_.begin(), order_, found->second);
    return;
  }
  if (capacity_ == 0) return;
  if (order_.size() >= capacity_) {
    by_pid_.erase(order_.back().pid);
    order_.pop_back();
  }
  order_.push_front(Kept{pid, std::move(peer)});
  by_pid_.emplace(pid, order_.begin());
}

}  // namespace vantoro::platform::linux_impl
