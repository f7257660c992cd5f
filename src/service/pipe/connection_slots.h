#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/pipe.h"

namespace vantoro::service {

// The connections the pipe serves at once, counted against four limits. At most TOTAL in all; of them at most
// OTHERS for peers that are neither the desktop application nor the bridge, so that no flood of other local
// processes can take the slots those two need. Any one process, whatever its image, holds at most PER_PROCESS
// in all, so that no single process (a copy of the desktop application's image included) takes the share of
// the others with requests whose replies it never reads; and of them at most ARRIVING_PER_PROCESS whose
// request line is still arriving, so that it cannot do so by trickling either. Of the two limits per process,
// the one on requests still arriving (ARRIVING_PER_PROCESS) is the stricter: the application's own slow
// requests (a scan, a backend call) are read and then answered on their own, so they never hold up its next
// one.
//
// A process is counted as itself, not by its id: its id with what tells it apart from the others of its id
// (platform::PeerProcess: its creation time on Windows, its pidfd's inode number here). The connections of an
// ended process that another one holds on (handed over, or inherited) still count for the ended one, and a
// new process that gets its id starts at none. A connection whose process has no instance (the process had
// ended before the server looked, so its id may name a newer process already) is refused, fail-closed: it
// holds no slot, so no process gets round the limits by ending before it is looked at, and it counts against
// no process, so the next process with that id is not locked out, as it would be were the connection counted
// under the id alone.
class ConnectionSlots {
 public:
  struct Limits {
    std::size_t total = 0;
    std::size_t others = 0;
    std::size_t per_process = 0;
    std::size_t arriving_per_process = 0;
  };

  explicit ConnectionSlots(Limits limits) : limits_(limits) {}

  // Takes a slot for a connection of PROCESS, a peer of that kind, that has yet to send its request; false
  // when none is free for it, and always for a process without an instance.
  bool take(const platform::PeerProcess& process, bool other);
  // Reading the request of a connection of PROCESS has ended, whether or not it came whole: the connection no
  // longer counts as arriving, only against its process's connections in all.
  void request_read(const platform::PeerProcess& process);
  // Frees a slot taken for PROCESS, a peer of that kind, after request_read; true when every slot had been
  // taken before. A process without an instance never took one: nothing is freed for it.
  bool release(const platform::PeerProcess& process, bool other);
  // No slot is free for any peer.
  bool full() const;

 private:
  struct Held {
    std::size_t all = 0;
    std::size_t arriving = 0;
  };
  // A process: its id and its instance.
  using ProcessKey = std::pair<std::uint32_t, std::uint64_t>;
  static std::optional<ProcessKey> key_of(const platform::PeerProcess& process);

  mutable std::mutex mutex_;
  const Limits limits_;
  std::size_t taken_ = 0;
  std::size_t others_ = 0;
  // Only processes that hold a connection have an entry.
  std::map<ProcessKey, Held> by_process_;
};

}  // namespace vantoro::service
