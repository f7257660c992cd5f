#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace vantoro::service {

// The connections the pipe serves at once, counted against three limits. At most TOTAL in all; of them at
// most OTHERS for peers that are neither the desktop application nor the bridge, so that no flood of other
// local processes can take the slots those two need. Any one process, whatever its image, holds at most
// PER_PROCESS in all, so that no single process (a copy of the desktop application's image included) takes
// the share of the others with requests whose replies it never reads; and of them at most ARRIVING whose
// request line is still arriving, so that it cannot do so by trickling either. The second limit is the
// stricter: the application's own slow requests (a scan, a backend call) are read and then answered on their
// own, so they never hold up its next one.
class ConnectionSlots {
 public:
  struct Limits {
    std::size_t total = 0;
    std::size_t others = 0;
    std::size_t per_process = 0;
    std::size_t arriving_per_process = 0;
  };

  explicit ConnectionSlots(Limits limits) : limits_(limits) {}

  // Takes a slot for a connection of process PID, a peer of that kind, that has yet to send its request;
  // false when none is free for it.
  bool take(std::uint32_t pid, bool other);
  // Reading the request of a connection of process PID has ended, whether or not it came whole: the
  // connection no longer counts as arriving, only against its process's connections in all.
  void request_read(std::uint32_t pid);
  // Frees a slot taken for process PID, a peer of that kind, after request_read; true when every slot had
  // been taken before.
  bool release(std::uint32_t pid, bool other);
  // No slot is free for any peer.
  bool full() const;

 private:
  struct Held {
    std::size_t all = 0;
    std::size_t arriving = 0;
  };

  mutable std::mutex mutex_;
  const Limits limits_;
  std::size_t taken_ = 0;
  std::size_t others_ = 0;
  // Only processes that hold a connection have an entry.
  std::unordered_map<std::uint32_t, Held> by_process_;
};

}  // namespace vantoro::service
