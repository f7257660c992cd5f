/*
 * Looks up and records which browser started a bridge process, in a short list searched in order
 * and trimmed oldest first.
 */
#include "service/pipe/known_bridges.h"

#include <algorithm>

namespace vantoro::service {

std::optional<std::string> KnownBridges::browser_of(const platform::PeerProcess& process) const {
  if (!process.instance) return std::nullopt;
  const auto found =
      std::find_if(kept_.begin(), kept_.end(), [&](const auto& kept) { return kept.first == process; });
  if (found == kept_.end()) return std::nullopt;
  return found->second;
}

void KnownBridges::remember(const platform::PeerProcess& process, std::string browser) {
  // A process already kept is not added again, so it keeps its place in the eviction order.
  if (!process.instance || capacity_ == 0 || browser_of(process)) return;
  if (kept_.size() >= capacity_) kept_.pop_front();
  kept_.emplace_back(process, std::move(browser));
}

}  // namespace vantoro::service
