#include "platform/pipe.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/linux/proc_files.h"
#include "platform/linux/recent_peers.h"
#include "platform/linux/unix_socket.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/win_error.h"

namespace vantoro::platform {

namespace {

using linux_impl::Fd;
using linux_impl::RecentPeers;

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

#ifdef SO_PEERPIDFD
constexpr int kPeerPidfdOption = SO_PEERPIDFD;
#else
// SO_PEERPIDFD (Linux 6.5), where the system's headers are older than it.
constexpr int kPeerPidfdOption = 77;
#endif
#ifdef PIDFS_MAGIC
constexpr unsigned long kPidfsMagic = PIDFS_MAGIC;
#else
// The file system of pidfds since Linux 6.9, where the system's headers are older than it.
constexpr unsigned long kPidfsMagic = 0x50494446;
#endif

// Whether a pidfd's inode number tells its process apart from every other of this boot: pidfds have an inode
// of their own per process on pidfs (Linux 6.9), numbered once per boot where inode numbers have 64 bits.
// Before that every pidfd shares one inode.
bool pidfd_inodes_are_unique() {
  if (sizeof(ino_t) < sizeof(std::uint64_t)) return false;
  const Fd own(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0)));
  struct statfs fs {};
  return own.valid() && ::fstatfs(own.get(), &fs) == 0 &&
         static_cast<unsigned long>(fs.f_type) == kPidfsMagic;
}

// A pidfd of the process that connected on FD: the kernel's record of it (SO_PEERPIDFD), which older kernels
// refuse (ENOPROTOOPT); there one opened on its id, as OpenProcess opens one on Windows. Invalid when it
// cannot be had (the process has ended, on some kernels).
Fd peer_pidfd(int fd, std::uint32_t pid) {
  int pidfd = -1;
  socklen_t length = sizeof pidfd;
  if (::getsockopt(fd, SOL_SOCKET, kPeerPidfdOption, &pidfd, &length) == 0) return Fd(pidfd);
  if (errno != ENOPROTOOPT || pid == 0) return Fd();
  return Fd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
}

// What tells the process of PIDFD (with the id PID) apart from others of its id: its pidfd's inode number
// where that is unique, which costs no read of /proc; else its start time, which is read by the id and so
// belongs to the process only while PIDFD says it still runs after the read (PipeConnection::peer_process
// asks that).
std::optional<std::uint64_t> instance_of(const Fd& pidfd, std::uint32_t pid, bool unique_inodes) {
  // A process without an id here (of another pid namespace) could not be looked at by it.
  if (!pidfd.valid() || pid == 0) return std::nullopt;
  if (unique_inodes) {
    struct stat st {};
    if (::fstat(pidfd.get(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_ino);
  }
  const auto stat = linux_impl::read_proc_stat(pid);
  if (!stat) return std::nullopt;
  return stat->start_ticks;
}

// The process that connected on FD with the id PID: the one kept in PEERS while it still runs, else the one
// the connection names, kept from now on.
RecentPeers::Peer peer_of(RecentPeers& peers, int fd, std::uint32_t pid, bool unique_inodes) {
  if (auto kept = peers.running(pid)) return std::move(*kept);
  RecentPeers::Peer peer;
  peer.pidfd = std::make_shared<const Fd>(peer_pidfd(fd, pid));
  peer.instance = instance_of(*peer.pidfd, pid, unique_inodes);
  if (peer.instance) peers.keep(pid, peer);
  return peer;
}

}  // namespace

// ---- connection ----

PipeConnection::~PipeConnection() = default;

PeerProcess PipeConnection::peer_process() const {
  PeerProcess now = peer_;
  if (!peer_handle_ || !linux_impl::pidfd_still_runs(*peer_handle_)) now.instance.reset();
  return now;
}

Result<std::string> PipeConnection::peer_image_path() const {
  if (!peer_handle_ || peer_.pid == 0) return os_error(ESRCH);
  auto exe = linux_impl::read_proc_exe(peer_.pid);
  if (!exe) return os_error(EACCES);
  return windows_path_of(*exe);
}

Result<std::string> PipeConnection::peer_user_sid() const {
  if (!peer_uid_) return os_error(ESRCH);
  return sid_for_uid(*peer_uid_);
}

Result<std::size_t> PipeConnection::read_some(std::span<char> buffer, ReadTimeout timeout) {
  auto got = linux_impl::read_some(fd_.get(), buffer, timeout);
  // The other end closed without reading all that was sent to it: a broken pipe, which reads as the end.
  if (!got && error_code(got.error()) == static_cast<std::uint32_t>(ECONNRESET)) return std::size_t{0};
  return got;
}

Result<std::string> PipeConnection::read_line(std::size_t max_bytes, ReadTimeout timeout) {
  return linux_impl::read_line(fd_.get(), max_bytes, timeout);
}

Result<std::optional<std::size_t>> PipeConnection::read_available(std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::recv(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(n));
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<std::size_t>();
    // A broken pipe reads as the end, as in read_some.
    if (errno == ECONNRESET) return std::optional<std::size_t>(0);
    if (errno != EINTR) return os_error(errno);
  }
}

Status PipeConnection::write_all(std::string_view data, ReadTimeout timeout) {
  return linux_impl::send_all(fd_.get(), data, timeout);
}

void PipeConnection::disconnect() {
  if (fd_.valid()) ::shutdown(fd_.get(), SHUT_RDWR);
  fd_.reset();
}

// ---- server ----

struct PipeServer::State {
  std::string socket_path;
  bool unique_pidfd_inodes = false;
  RecentPeers peers;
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
  state->unique_pidfd_inodes = pidfd_inodes_are_unique();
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
  if (::fcntl(state->listener.get(), F_SETFL, O_NONBLOCK) != 0) return os_error(errno);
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
    auto client = try_accept();
    // A client that gave up before it was taken leaves nothing to take: wait for the next.
    if (!client.ok() || client->has_value()) return client;
  }
}

Result<std::optional<PipeConnection>> PipeServer::try_accept() {
  // The listener does not block, so a client that gives up between the wait and the accept costs no hang.
  for (;;) {
    Fd client(::accept4(state_->listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (client.valid()) {
      const linux_impl::PeerCredentials credentials = linux_impl::peer_credentials(client.get());
      const std::uint32_t pid = credentials.pid;
      RecentPeers::Peer peer = peer_of(state_->peers, client.get(), pid, state_->unique_pidfd_inodes);
      std::optional<std::uint32_t> uid;
      if (credentials.uid != linux_impl::kUnknownUid) uid = credentials.uid;
      return std::optional<PipeConnection>(
          PipeConnection(std::move(client), PeerProcess{pid, peer.instance}, uid, std::move(peer.pidfd)));
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<PipeConnection>();
    if (errno != EINTR && errno != ECONNABORTED) return os_error(errno);
  }
}

void PipeServer::interrupt() {
  const std::uint64_t one = 1;
  (void)!::write(state_->wake.get(), &one, sizeof one);
}

bool PipeServer::interrupted() const {
  pollfd p{state_->wake.get(), POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// ---- waiting on many ends ----

namespace {

// The key under which the wait set's own wake-up is reported; never handed out.
constexpr std::uint64_t kWakeKey = ~std::uint64_t{0};
constexpr int kEventsPerWait = 64;

Status epoll_control(int epoll, int operation, int fd, std::uint32_t events, std::uint64_t key) {
  epoll_event event{};
  event.events = events;
  event.data.u64 = key;
  if (::epoll_ctl(epoll, operation, fd, &event) != 0) return os_error(errno);
  return {};
}

}  // namespace

struct PipeWaitSet::State {
  Fd epoll;
  Fd wake;
  std::uint64_t server_key = 0;
};

PipeWaitSet::PipeWaitSet(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeWaitSet::PipeWaitSet(PipeWaitSet&&) noexcept = default;
PipeWaitSet& PipeWaitSet::operator=(PipeWaitSet&&) noexcept = default;
PipeWaitSet::~PipeWaitSet() = default;

Result<PipeWaitSet> PipeWaitSet::create() {
  auto state = std::make_unique<State>();
  state->epoll = Fd(::epoll_create1(EPOLL_CLOEXEC));
  if (!state->epoll.valid()) return os_error(errno);
  state->wake = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!state->wake.valid()) return os_error(errno);
  if (auto added = epoll_control(state->epoll.get(), EPOLL_CTL_ADD, state->wake.get(), EPOLLIN, kWakeKey);
      !added) {
    return added.error();
  }
  return PipeWaitSet(std::move(state));
}

Status PipeWaitSet::add(const PipeServer& server, std::uint64_t key) {
  const int epoll = state_->epoll.get();
  state_->server_key = key;
  if (auto added = epoll_control(epoll, EPOLL_CTL_ADD, server.state_->listener.get(), EPOLLIN, key); !added)
    return added;
  return epoll_control(epoll, EPOLL_CTL_ADD, server.state_->wake.get(), EPOLLIN, key);
}

Status PipeWaitSet::hold_clients(const PipeServer& server, bool held) {
  return epoll_control(state_->epoll.get(), EPOLL_CTL_MOD, server.state_->listener.get(),
                       held ? 0u : static_cast<std::uint32_t>(EPOLLIN), state_->server_key);
}

Status PipeWaitSet::add(const PipeConnection& connection, std::uint64_t key) {
  return epoll_control(state_->epoll.get(), EPOLL_CTL_ADD, connection.fd_.get(), EPOLLIN | EPOLLRDHUP, key);
}

void PipeWaitSet::remove(const PipeConnection& connection) {
  if (connection.fd_.valid())
    (void)::epoll_ctl(state_->epoll.get(), EPOLL_CTL_DEL, connection.fd_.get(), nullptr);
}

void PipeWaitSet::wake() {
  const std::uint64_t one = 1;
  (void)!::write(state_->wake.get(), &one, sizeof one);
}

Result<std::vector<std::uint64_t>> PipeWaitSet::wait(ReadTimeout timeout) {
  epoll_event events[kEventsPerWait];
  const int wait_ms =
      timeout ? static_cast<int>(std::min<std::int64_t>(timeout->count(), std::numeric_limits<int>::max()))
              : -1;
  int ready = 0;
  while ((ready = ::epoll_wait(state_->epoll.get(), events, kEventsPerWait, wait_ms)) < 0) {
    if (errno != EINTR) return os_error(errno);
  }
  std::vector<std::uint64_t> keys;
  keys.reserve(static_cast<std::size_t>(ready));
  for (int i = 0; i < ready; ++i) {
    // A copy: epoll_event is packed, so a reference to its key would be misaligned.
    const std::uint64_t key = events[i].data.u64;
    if (key != kWakeKey) {
      // The server's listener and its interrupt share one key: report it once.
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
      continue;
    }
    std::uint64_t count = 0;
    (void)!::read(state_->wake.get(), &count, sizeof count);
  }
  return keys;
}

// ---- client ----

Result<PipeConnection> connect_pipe(std::string_view pipe_name) {
  auto path = pipe_host_path(pipe_name);
  if (!path) return path.error();
  auto fd = linux_impl::connect_unix(*path);
  if (!fd) return fd.error();
  const PeerProcess peer{linux_impl::peer_credentials(fd->get()).pid, std::nullopt};
  return PipeConnection(std::move(*fd), peer, std::nullopt, nullptr);
}

}  // namespace vantoro::platform
