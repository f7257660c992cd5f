/*
 * Wraps AF_UNIX stream sockets for connecting, listening, accepting, reading peer credentials,
 * waiting, reading and sending. Every socket is opened close-on-exec, calls interrupted by EINTR
 * are retried, and failures come back as os_error of the saved errno. Reading goes through
 * read_some, which can first wait in wait_readable; read_line_with feeds 8 KiB chunks to a
 * LineFramer until it has a line or the line is too long. The two line readers differ only in how
 * each read's time-out is chosen: read_line reuses one value for every read, while
 * read_line_within shrinks it toward a single deadline. send_all loops until every byte is taken,
 * blocking or bounded by a deadline.
 */
#include "platform/linux/unix_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/os_error.h"
#include "shared/text/line_framer.h"

namespace vantoro::platform::linux_impl {

namespace {

constexpr std::size_t kReadChunk = 8192;

Result<sockaddr_un> address_of(const std::string& path) {
  sockaddr_un address{};
  // The path must leave room for its terminating NUL: with a 108-byte sun_path, at most 107
  // characters fit.
  if (path.size() >= sizeof address.sun_path) return os_error(ENAMETOOLONG);
  address.sun_family = AF_UNIX;
  // Copies the NUL as well; the rest of the address is already zero.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

}  // namespace

Result<Fd> connect_unix(const std::string& path) {
  auto address = address_of(path);
  if (!address) return address.error();
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return os_error(errno);
  while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    if (errno != EINTR) return os_error(errno);
  }
  return fd;
}

Result<Fd> listen_unix(const std::string& path, mode_t mode) {
  auto address = address_of(path);
  if (!address) return address.error();
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return os_error(errno);
  // Binding fails when something already exists at PATH, and then no socket file of ours exists to
  // remove.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return os_error(errno);
  // After a successful bind the socket file exists, so a failed chmod or listen removes it again
  // to leave PATH free. errno is saved first because unlink may overwrite it.
  if (::chmod(path.c_str(), mode) != 0 || ::listen(fd.get(), SOMAXCONN) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    return os_error(error);
  }
  return fd;
}

Result<Fd> accept_unix(int listener) {
  for (;;) {
    Fd client(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (client.valid()) return client;
    // ECONNABORTED is a client that gave up before being accepted; it and EINTR lead to another
    // accept.
    if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) return os_error(errno);
  }
}

PeerCredentials peer_credentials(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // When the options cannot be read, the defaults are returned: pid 0 and kUnknownUid.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return {};
  return {static_cast<std::uint32_t>(credentials.pid), static_cast<std::uint32_t>(credentials.uid)};
}

Result<bool> wait_readable(int fd, std::optional<std::chrono::milliseconds> timeout) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // No time-out becomes -1, which poll takes as waiting for ever.
    const int ready = ::poll(&p, 1, timeout ? static_cast<int>(timeout->count()) : -1);
    // Zero ready descriptors means the time-out passed, reported as false rather than as an error.
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return os_error(errno);
  }
}

Result<std::size_t> read_some(int fd, std::span<char> buffer,
                              std::optional<std::chrono::milliseconds> timeout) {
  for (;;) {
    if (timeout) {
      auto ready = wait_readable(fd, timeout);
      if (!ready) return ready.error();
      // A wait that runs out becomes ETIMEDOUT, so callers see a time-out as an error.
      if (!*ready) return os_error(ETIMEDOUT);
    }
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    // Zero means the other end closed its side; it is handed back as a zero-byte read, not as an
    // error.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return os_error(errno);
  }
}

namespace {

// TIMEOUT_FOR gives the time-out of the next read.
template <typename TimeoutFor>
Result<std::string> read_line_with(int fd, std::size_t max_bytes, TimeoutFor timeout_for) {
  text::LineFramer framer(max_bytes);
  char chunk[kReadChunk];
  for (;;) {
    // The time-out is asked for anew before every read, which is what lets read_line_within count
    // down.
    auto n = read_some(fd, chunk, timeout_for());
    if (!n) return n.error();
    switch (framer.add(std::string_view(chunk, *n))) {
      case text::LineFramer::Step::NeedMore:
        break;
      case text::LineFramer::Step::Complete:
        return framer.take_line();
      case text::LineFramer::Step::TooLong:
        return make_error("Zeile zu lang");
    }
  }
}

}  // namespace

Result<std::string> read_line(int fd, std::size_t max_bytes,
                              std::optional<std::chrono::milliseconds> timeout) {
  // Each read may wait the full time-out, so a line that arrives in pieces can take much longer in
  // total.
  return read_line_with(fd, max_bytes, [&] { return timeout; });
}

Result<std::string> read_line_within(int fd, std::size_t max_bytes, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  return read_line_with(fd, max_bytes, [&] {
    // The remaining time is rounded up, so 0.4 ms left still waits 1 ms. Past the deadline it is
    // 0, and poll then only finds bytes that are already waiting.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
  });
}

Status send_all(int fd, std::string_view data, std::optional<std::chrono::milliseconds> timeout) {
  // The deadline is fixed once, so every retry shares one time budget; without a time-out it is
  // unused.
  const auto deadline = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE; MSG_DONTWAIT is used only
    // with a time-out, so the wait happens in poll, where the deadline applies.
    const int flags = MSG_NOSIGNAL | (timeout ? static_cast<int>(MSG_DONTWAIT) : 0);
    const ssize_t n = ::send(fd, data.data(), data.size(), flags);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (!timeout || (errno != EAGAIN && errno != EWOULDBLOCK)) return os_error(errno);
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Once the deadline has passed, the send gives up with ETIMEDOUT instead of polling again.
      if (left <= std::chrono::milliseconds(0)) return os_error(ETIMEDOUT);
      pollfd p{fd, POLLOUT, 0};
      // Whatever poll reports, the loop tries the send again and recomputes the time left.
      if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return os_error(errno);
      continue;
    }
    if (n == 0) return os_error(EPIPE);
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace vantoro::platform::linux_impl
