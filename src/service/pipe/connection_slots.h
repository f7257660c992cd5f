#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace vantoro::service {

// The connections the pipe serves at once: at most TOTAL; of them at most OTHERS for peers that are neither
// the desktop application nor the bridge, so that no flood of other local processes can take the slots those
// two need; and at most PER_PROCESS for any one process, so that no single process (a copy of the desktop
// application's image included) can take the share of the others.
class ConnectionSlots {
 public:
  ConnectionSlots(std::size_t total, std::size_t others, std::size_t per_process)
      : total_(total), others_limit_(others), per_process_(per_process) {}

  // Takes a slot for a connection of process PID, a peer of that kind; false when none is free for it.
  bool take(std::uint32_t pid, bool other);
  // Frees a slot taken for process PID, a peer of that kind; true when every slot had been taken before.
  bool release(std::uint32_t pid, bool other);
  // No slot is free for any peer.
  bool full() const;

 private:
  mutable std::mutex mutex_;
  const std::size_t total_;
  const std::size_t others_limit_;
  const std::size_t per_process_;
  std::size_t taken_ = 0;
  std::size_t others_ = 0;
  // Only processes that hold a slot have an entry.
  std::unordered_map<std::uint32_t, std::size_t> by_process_;
};

}  // namespace vantoro::service
