#pragma once

#include <cstddef>
#include <mutex>

namespace vantoro::service {

// The connections the pipe serves at once: at most TOTAL, and of them at most OTHERS for peers that are
// neither the desktop application nor the bridge, so that no flood of other local processes can take the
// slots those two need.
class ConnectionSlots {
 public:
  ConnectionSlots(std::size_t total, std::size_t others) : total_(total), others_limit_(others) {}

  // Takes a slot for a peer of that kind; false when none is free for it.
  bool take(bool other);
  // Frees a slot taken for a peer of that kind; true when every slot had been taken before.
  bool release(bool other);
  // No slot is free for any peer.
  bool full() const;

 private:
  mutable std::mutex mutex_;
  const std::size_t total_;
  const std::size_t others_limit_;
  std::size_t taken_ = 0;
  std::size_t others_ = 0;
};

}  // namespace vantoro::service
