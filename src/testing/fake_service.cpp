/*
 * Serves a Unix-domain socket on a background thread and answers each connection with one reply,
 * taken from a queue, a per-variant table or a default. start binds and listens, makes a wake
 * pipe, lets setup configure the service, then starts the thread that runs serve. serve polls the
 * listening socket and the pipe, and hands each accepted connection to answer, one at a time.
 * answer reads up to the first newline, then records the request and picks the reply under mutex_,
 * and sends it outside the lock. The destructor writes a byte to the pipe so serve returns, and
 * joins the thread before closing descriptors.
 */
#include "testing/fake_service.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "shared/json/json.h"

namespace vantoro::testing {
namespace {

// A request longer than this is not a request line of any client under test.
constexpr std::size_t kMaxRequestBytes = 1 << 20;

// Reads errno when called, so it must run before anything else that can change errno, such as
// close.
Error errno_error(const char* what) { return make_error(std::string(what) + ": " + std::strerror(errno)); }

// The variant a request line names: its bare string or its one key; empty for anything else.
std::string variant_of(const std::string& request) {
  // For example "\"GetPlan\"" gives GetPlan and {"EndSession":{}} gives EndSession; an object with
  // two keys, an array or unparsable text gives an empty name.
  auto document = json::parse(request);
  if (!document.ok()) return {};
  if (const std::string* name = document->as_string()) return *name;
  if (const json::Object* object = document->as_object(); object != nullptr && object->size() == 1)
    return object->begin()->first;
  return {};
}

}  // namespace

Result<std::unique_ptr<FakeService>> FakeService::start(const std::string& socket_path, std::string reply,
                                                        const std::function<void(FakeService&)>& setup) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, so a path of exactly sizeof sun_path characters
  // is refused.
  if (socket_path.size() >= sizeof address.sun_path)
    return make_error("socket path too long: " + socket_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno_error("socket");
  ::unlink(socket_path.c_str());
  // The backlog of 64 lets that many clients wait while serve handles one connection at a time.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
    // The error is built before close, so errno still tells why bind or listen failed.
    auto error = errno_error("bind/listen");
    ::close(fd);
    return error;
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    auto error = errno_error("pipe");
    ::close(fd);
    return error;
  }
  // The constructor is private, which make_unique cannot reach.
  std::unique_ptr<FakeService> service(new FakeService(fd, wake[0], wake[1], std::move(reply)));
  // setup runs before the thread exists, so clients that connect early wait in the backlog until
  // its settings are in place.
  if (setup) setup(*service);
  // The raw pointer stays valid because the destructor joins this thread before the object goes.
  service->thread_ = std::thread([raw = service.get()] { raw->serve(); });
  return service;
}

FakeService::FakeService(int listen_fd, int wake_read, int wake_write, std::string reply)
    : listen_fd_(listen_fd), wake_read_(wake_read), wake_write_(wake_write), reply_(std::move(reply)) {}

FakeService::~FakeService() {
  const char stop = 's';
  (void)!::write(wake_write_, &stop, 1);
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_read_);
  ::close(wake_write_);
}

void FakeService::set_reply(std::string reply) {
  std::lock_guard lock(mutex_);
  reply_ = std::move(reply);
}

void FakeService::set_reply_for(std::string_view variant, std::string reply) {
  std::lock_guard lock(mutex_);
  replies_by_variant_.insert_or_assign(std::string(variant), std::move(reply));
}

void FakeService::queue_replies(std::vector<std::string> replies) {
  std::lock_guard lock(mutex_);
  for (auto& reply : replies) queued_replies_.push_back(std::move(reply));
}

void FakeService::set_request_observer(std::function<void(const std::string&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

// Under mutex_.
std::string FakeService::reply_to(const std::string& request) {
  // Queued replies come first, in FIFO order, and each is used once; only then is the variant
  // table consulted, then the default.
  if (!queued_replies_.empty()) {
    std::string reply = std::move(queued_replies_.front());
    queued_replies_.pop_front();
    return reply;
  }
  if (auto found = replies_by_variant_.find(variant_of(request)); found != replies_by_variant_.end())
    return found->second;
  return reply_;
}

std::vector<std::string> FakeService::requests() const {
  // The caller gets a copy, so it can read it while serve keeps appending.
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeService::serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The pipe is checked before accept, so stopping wins even when a connection is pending.
    if (fds[1].revents != 0) return;
    const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // The next connection waits in the backlog until this one is answered and closed.
    answer(connection);
    ::close(connection);
  }
}

void FakeService::set_reads_request(bool reads) {
  std::lock_guard lock(mutex_);
  reads_request_ = reads;
}

void FakeService::answer(int connection) {
  bool reads = true;
  {
    std::lock_guard lock(mutex_);
    // The setting is copied once per connection; a change made meanwhile applies from the next
    // connection on.
    reads = reads_request_;
  }
  if (!reads) {
    // Let the request arrive unread, so closing resets the connection.
    pollfd readable{connection, POLLIN, 0};
    ::poll(&readable, 1, -1);
  }
  std::string line;
  char buffer[4096];
  // Reading stops at the first newline, at 1 MiB (1 << 20 bytes), at end of stream or on an error.
  while (reads && line.find('\n') == std::string::npos && line.size() < kMaxRequestBytes) {
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  std::string reply;
  {
    std::lock_guard lock(mutex_);
    // A connection that sent nothing, or one whose request goes unread, is not recorded and gets
    // the default reply.
    if (reads && !line.empty()) {
      // For example "\"GetPlan\"\nxyz" records "\"GetPlan\""; text without a newline is kept
      // whole.
      const std::string request = line.substr(0, line.find('\n'));
      requests_.push_back(request);
      // The observer runs with mutex_ held, so it must not call this service's locking methods,
      // because std::mutex does not allow a second lock from the same thread.
      if (observer_) observer_(request);
      reply = reply_to(request);
    } else {
      reply = reply_;
    }
  }
  std::string_view rest = reply;
  // send may take only part of the bytes, so the rest is sent again; MSG_NOSIGNAL stops a closed
  // peer from raising SIGPIPE; an empty reply sends nothing.
  while (!rest.empty()) {
    const ssize_t put = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace vantoro::testing
