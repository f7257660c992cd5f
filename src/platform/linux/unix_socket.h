#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/linux/fd.h"
#include "shared/result.h"

// Unix-domain stream sockets: what the pipe and the service manager's control channel are made of.
namespace vantoro::platform::linux_impl {

Result<Fd> connect_unix(const std::string& path);
// Binds a socket at PATH (which must not exist), gives it MODE and listens.
Result<Fd> listen_unix(const std::string& path, mode_t mode);
// Accepts the next client; EINTR and clients that already gave up are passed over.
Result<Fd> accept_unix(int listener);

// A caller whose credentials cannot be read is nobody: uid -1 is no user's, so no check takes it for root.
inline constexpr std::uint32_t kUnknownUid = static_cast<std::uint32_t>(-1);
struct PeerCredentials {
  std::uint32_t pid = 0;
  std::uint32_t uid = kUnknownUid;
};
PeerCredentials peer_credentials(int fd);

// Waits up to TIMEOUT (for ever without one) for FD to become readable; false on time-out.
Result<bool> wait_readable(int fd, std::optional<std::chrono::milliseconds> timeout);
Result<std::size_t> read_some(int fd, std::span<char> buffer,
                              std::optional<std::chrono::milliseconds> timeout);
// Reads up to and including the first line feed, or to the end of the stream.
Result<std::string> read_line(int fd, std::size_t max_bytes,
                              std::optional<std::chrono::milliseconds> timeout);
// Reads a line as read_line does, but the whole line must have arrived within LIMIT, however it trickles in.
Result<std::string> read_line_within(int fd, std::size_t max_bytes, std::chrono::milliseconds limit);
// Without a time-out, waits as long as it takes for the other end to take every byte.
Status send_all(int fd, std::string_view data,
                std::optional<std::chrono::milliseconds> timeout = std::nullopt);

}  // namespace vantoro::platform::linux_impl
