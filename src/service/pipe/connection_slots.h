#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace vantoro::service {

// The connections the pipe serves at once: at most TOTAL; of them at most OTHERS for peers that are neither
// the desktop application nor the bridge, so that no flood of other local processes can take the slots those
// two need. Of the connections whose request line is still arriving, any one process holds at most
// PER_PROCESS, so that no single process (a copy of the desktop application's image included) can take the
// share of the others by trickling; a connection whose request has been read counts against the total only,
// so the application's own slow requests (a scan, a backend call) never hold up its next one.
class ConnectionSlots {
 public:
  ConnectionSlots(std::size_t total, std::size_t others, std::size_t per_process)
      : total_(total), others_limit_(others), per_process_(per_process) {}

  // Takes a slot for a connection of process PID, a peer of that kind, that has yet to send its request;
  // false when none is free for it.
  bool take(std::uint32_t pid, bool other);
  // Reading the request of a connection of process PID has ended, whether or not it came whole: the
  // connection no longer counts against its process.
  void request_read(std::uint32_t pid);
  // Frees a slot taken for a peer of that kind, after request_read; true when every slot had been taken
  // before.
  bool release(bool other);
  // No slot is free for any peer.
  bool full() const;

 private:
  mutable std::mutex mutex_;
  const std::size_t total_;
  const std::size_t others_limit_;
  const std::size_t per_process_;
  std::size_t taken_ = 0;
  std::size_t others_ = 0;
  // Connections still being read, by process; only processes that have one have an entry.
  std::unordered_map<std::uint32_t, std::size_t> reading_by_process_;
};

}  // namespace vantoro::service
