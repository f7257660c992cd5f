#include "platform/pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os_error.h"
#include "platform/paths.h"

namespace vantoro::platform {

namespace {

using linux_impl::Fd;

constexpr mode_t kPipeFolderMode = 0755;
// Every local user may open the pipe (the Authenticated Users entry); who may do what is decided per request.
constexpr mode_t kSocketMode = 0666;
constexpr mode_t kLockMode = 0600;
constexpr std::size_t kReadChunk = 8192;
constexpr std::string_view kLockSuffix = ".lock";

sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

Result<Fd> connect_socket(const std::string& path) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return os_error(errno);
  const sockaddr_un address = address_of(path);
  while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINTR) return os_error(errno);
  }
  return fd;
}

std::uint32_t peer_pid_of(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return 0;
  return static_cast<std::uint32_t>(credentials.pid);
}

Status make_folders(const std::string& folder) {
  for (std::size_t pos = folder.find('/', 1);; pos = folder.find('/', pos + 1)) {
    const std::string partial = folder.substr(0, pos);
    if (::mkdir(partial.c_str(), kPipeFolderMode) != 0 && errno != EEXIST) return os_error(errno);
    if (pos == std::string::npos) return {};
  }
}

}  // namespace

// ---- connection ----

PipeConnection::~PipeConnection() = default;

Result<std::size_t> PipeConnection::read_some(std::span<char> buffer, ReadTimeout timeout) {
  for (;;) {
    if (timeout) {
      pollfd p{fd_.get(), POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(timeout->count()));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return os_error(errno);
      }
      if (ready == 0) return os_error(ETIMEDOUT);
    }
    const ssize_t n = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return os_error(errno);
  }
}

Result<std::string> PipeConnection::read_line(std::size_t max_bytes, ReadTimeout timeout) {
  std::string line;
  char chunk[kReadChunk];
  for (;;) {
    auto n = read_some(chunk, timeout);
    if (!n) return n.error();
    if (*n == 0) return line;
    const std::string_view got(chunk, *n);
    const std::size_t lf = got.find('\n');
    line.append(got.substr(0, lf == std::string_view::npos ? got.size() : lf + 1));
    if (line.size() > max_bytes) return make_error("Zeile zu lang");
    if (lf != std::string_view::npos) return line;
  }
}

Status PipeConnection::write_all(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd_.get(), data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) return os_error(EPIPE);
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void PipeConnection::disconnect() {
  if (fd_.valid()) ::shutdown(fd_.get(), SHUT_RDWR);
  fd_.reset();
}

// ---- server ----

struct PipeServer::State {
  std::string socket_path;
  Fd lock;
  Fd listener;
  Fd wake;

  ~State() {
    // Only the holder of the lock may remove the socket; another server may own the name after us.
    if (listener.valid()) ::unlink(socket_path.c_str());
  }
};

PipeServer::PipeServer(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeServer::PipeServer(PipeServer&&) noexcept = default;
PipeServer& PipeServer::operator=(PipeServer&&) noexcept = default;
PipeServer::~PipeServer() = default;

Result<PipeServer> PipeServer::create_first_instance(std::string_view pipe_name) {
  auto path = pipe_host_path(pipe_name);
  if (!path) return path.error();
  auto state = std::make_unique<State>();
  state->socket_path = *path;
  if (auto folders = make_folders(path->substr(0, path->rfind('/'))); !folders) return folders.error();

  // The lock decides between servers that start together; it dies with its holder, so a crashed server leaves
  // a free name behind.
  const std::string lock_path = *path + std::string(kLockSuffix);
  state->lock = Fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockMode));
  if (!state->lock.valid()) return os_error(errno);
  if (::flock(state->lock.get(), LOCK_EX | LOCK_NB) != 0) {
    return os_error(errno == EWOULDBLOCK ? EADDRINUSE : errno);
  }
  // A socket that still answers belongs to a live server that took no lock: the name is taken all the same.
  struct stat existing;
  if (::lstat(path->c_str(), &existing) == 0) {
    if (S_ISSOCK(existing.st_mode) && connect_socket(*path)) return os_error(EADDRINUSE);
    if (::unlink(path->c_str()) != 0) return os_error(errno);
  }

  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return os_error(errno);
  const sockaddr_un address = address_of(*path);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return os_error(errno);
  }
  state->listener = std::move(listener);
  if (::chmod(path->c_str(), kSocketMode) != 0 || ::listen(state->listener.get(), SOMAXCONN) != 0) {
    return os_error(errno);
  }
  state->wake = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!state->wake.valid()) return os_error(errno);
  return PipeServer(std::move(state));
}

Result<std::optional<PipeConnection>> PipeServer::accept() {
  for (;;) {
    pollfd fds[2] = {{state_->listener.get(), POLLIN, 0}, {state_->wake.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (fds[1].revents != 0) return std::optional<PipeConnection>();
    Fd client(::accept4(state_->listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid()) {
      // A client that gave up between connect and accept is no failure of the server.
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      return os_error(errno);
    }
    const std::uint32_t peer = peer_pid_of(client.get());
    return std::optional<PipeConnection>(PipeConnection(std::move(client), peer));
  }
}

void PipeServer::interrupt() {
  const std::uint64_t one = 1;
  (void)!::write(state_->wake.get(), &one, sizeof one);
}

int PipeServer::native_handle() const { return state_->listener.get(); }

// ---- client ----

Result<PipeConnection> connect_pipe(std::string_view pipe_name) {
  auto path = pipe_host_path(pipe_name);
  if (!path) return path.error();
  auto fd = connect_socket(*path);
  if (!fd) return fd.error();
  const std::uint32_t peer = peer_pid_of(fd->get());
  return PipeConnection(std::move(*fd), peer);
}

}  // namespace vantoro::platform
