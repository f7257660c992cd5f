#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "platform/pipe.h"

namespace vantoro::service {

// Browsers that run at once, each with a bridge or two of its own.
inline constexpr std::size_t kKnownBridges = 16;

// The processes the peer check found to be the bridge, each with the browser that started it. A bridge
// connects anew for each request: its starter is looked up at its first connection, not at every one. A
// process is known by its id together with what tells it apart from the others of its id
// (platform::PeerProcess), so a process with the id of an ended bridge is never taken for it; one without an
// instance is neither kept nor found. When full, the one kept longest goes.
class KnownBridges {
 public:
  explicit KnownBridges(std::size_t capacity = kKnownBridges) : capacity_(capacity) {}

  // The browser that started PROCESS, when it was found to be the bridge.
  std::optional<std::string> browser_of(const platform::PeerProcess& process) const;
  void remember(const platform::PeerProcess& process, std::string browser);
  std::size_t size() const { return kept_.size(); }

 private:
  std::size_t capacity_;
  // The one kept longest first.
  std::deque<std::pair<platform::PeerProcess, std::string>> kept_;
};

}  // namespace vantoro::service
