#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/linux/fd.h"

namespace vantoro::platform::linux_impl {

// Enough for every process that holds a connection at once in common use.
inline constexpr std::size_t kRecentPeers = 128;

// Whether the process of PIDFD still runs: a pidfd turns readable when its process ends.
bool pidfd_still_runs(const Fd& pidfd);

// The processes that connected to a pipe server lately, each held by the pidfd taken at its first connection,
// so that its next connections need no pidfd of their own. A pid names one running process at a time, and the
// listener hands connections out in the order they were made (its queue is first in, first out): a connection
// made with the pid of a kept process that still runs was made by that very process, since one made before
// that process started would have been taken before the connection it was kept for.
class RecentPeers {
 public:
  struct Peer {
    std::shared_ptr<const Fd> pidfd;
    std::optional<std::uint64_t> instance;
  };
  // Asked of a kept pidfd whether its process still runs; tests count the looks.
  using StillRuns = std::function<bool(const Fd&)>;

  explicit RecentPeers(std::size_t capacity = kRecentPeers, StillRuns still_runs = pidfd_still_runs)
      : capacity_(capacity), still_runs_(std::move(still_runs)) {}

  // The kept process with the id PID while it still runs, from one look at its own pidfd; one that has ended
  // is dropped, so it is never taken for a new process with its id.
  std::optional<Peer> running(std::uint32_t pid);
  // Keeps PEER as the process with the id PID. A full table lets the one that connected least lately go,
  // whether it still runs or not: a newcomer costs no look at the others (a process let go only takes a
  // pidfd of its own at its next connection).
  void keep(std::uint32_t pid, Peer peer);
  std::size_t size() const { return by_pid_.size(); }

 private:
  struct Kept {
    std::uint32_t pid;
    Peer peer;
  };
  using Order = std::list<Kept>;

  std::size_t capacity_;
  StillRuns still_runs_;
  // The one that connected last first.
  Order order_;
  std::unordered_map<std::uint32_t, Order::iterator> by_pid_;
};

}  // namespace vantoro::platform::linux_impl
