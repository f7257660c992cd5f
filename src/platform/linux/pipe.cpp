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

#include "platform/linux/unix_socket.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/win_error.h"

namespace vantoro::platform {

namespace {

using linux_impl::Fd;

constexpr mode_t kPipeFolderMode = 0755;
// Every local user may open the pipe (the Authenticated Users entry); who may do what is decided per request.
constexpr mode_t kSocketMode = 0666;
constexpr mode_t kLockMode = 0600;
constexpr std::string_view kLockSuffix = ".lock";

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
  auto got = linux_impl::read_some(fd_.get(), buffer, timeout);
  // The other end closed without reading all that was sent to it: a broken pipe, which reads as the end.
  if (!got && error_code(got.error()) == static_cast<std::uint32_t>(ECONNRESET)) return std::size_t{0};
  return got;
}

Result<std::string> PipeConnection::read_line(std::size_t max_bytes, ReadTimeout timeout) {
  return linux_impl::read_line(fd_.get(), max_bytes, timeout);
}

Status PipeConnection::write_all(std::string_view data) { return linux_impl::send_all(fd_.get(), data); }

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
    if (S_ISSOCK(existing.st_mode) && linux_impl::connect_unix(*path)) return os_error(EADDRINUSE);
    if (::unlink(path->c_str()) != 0) return os_error(errno);
  }

  auto listener = linux_impl::listen_unix(*path, kSocketMode);
  if (!listener) return listener.error();
  state->listener = std::move(*listener);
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
    auto client = linux_impl::accept_unix(state_->listener.get());
    if (!client) return client.error();
    const std::uint32_t peer = linux_impl::peer_credentials(client->get()).pid;
    return std::optional<PipeConnection>(PipeConnection(std::move(*client), peer));
  }
}

void PipeServer::interrupt() {
  const std::uint64_t one = 1;
  (void)!::write(state_->wake.get(), &one, sizeof one);
}

// ---- client ----

Result<PipeConnection> connect_pipe(std::string_view pipe_name) {
  auto path = pipe_host_path(pipe_name);
  if (!path) return path.error();
  auto fd = linux_impl::connect_unix(*path);
  if (!fd) return fd.error();
  const std::uint32_t peer = linux_impl::peer_credentials(fd->get()).pid;
  return PipeConnection(std::move(*fd), peer);
}

}  // namespace vantoro::platform
