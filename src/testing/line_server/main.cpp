// Two minimal servers of the pipe's exchange (read one line, answer "Pong", close) that the pipe benchmark
// measures the service against: the floor of what this machine can do, not a part of the product, so they
// speak to the socket directly.
//
//   vantoro-line-server threads <pipe>   one thread per connection
//   vantoro-line-server epoll <pipe>     one thread, one epoll set for the listener and every client
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "platform/paths.h"

namespace {

// The fixed answer to every line; the content of the line is never looked at.
constexpr std::string_view kReply = "\"Pong\"\n";
constexpr int kMaxEvents = 128;

// Makes the socket's folder (one level only, and a failure such as an existing folder is ignored)
// and removes a stale socket file, because bind refuses a path that exists; returns -1 on any
// failure.
int listen_at(const std::string& path) {
  ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
  ::unlink(path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must hold the path and its terminating zero, hence the >= test.
  if (fd < 0 || path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
  if (::listen(fd, SOMAXCONN) != 0) return -1;
  return fd;
}

// MSG_NOSIGNAL turns a vanished client into an error return instead of SIGPIPE; the result is
// dropped because the connection closes either way.
void answer_and_close(int fd) {
  (void)::send(fd, kReply.data(), kReply.size(), MSG_NOSIGNAL);
  ::close(fd);
}

// Each chunk is searched and then discarded, so the answer goes out when a '\n' arrives in any
// read; end of stream or an error closes the connection without answering.
void serve_one(int fd) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (std::memchr(buffer, '\n', static_cast<std::size_t>(n)) != nullptr) return answer_and_close(fd);
  }
  ::close(fd);
}

// Each client's descriptor is owned and closed by its detached thread; a failed accept is retried,
// so this function never returns.
int serve_threads(int listener) {
  for (;;) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::thread(serve_one, client).detach();
  }
}

int serve_epoll(int listener) {
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event listen_event{EPOLLIN, {.fd = listener}};
  if (epoll < 0 || ::epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &listen_event) != 0) return 1;
  ::fcntl(listener, F_SETFL, O_NONBLOCK);
  epoll_event events[kMaxEvents];
  char buffer[4096];
  for (;;) {
    const int ready = ::epoll_wait(epoll, events, kMaxEvents, -1);
    for (int i = 0; i < ready; ++i) {
      const int fd = events[i].data.fd;
      if (fd == listener) {
        for (;;) {
          // Drains every pending connection; the nonblocking listener ends the loop with EAGAIN.
          const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
          if (client < 0) break;
          epoll_event client_event{EPOLLIN, {.fd = client}};
          ::epoll_ctl(epoll, EPOLL_CTL_ADD, client, &client_event);
        }
        continue;
      }
      // One read per event; because the registration is level-triggered, data still unread wakes
      // epoll_wait again.
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EAGAIN) continue;
      const bool line_done = n > 0 && std::memchr(buffer, '\n', static_cast<std::size_t>(n)) != nullptr;
      // A read without a line end keeps the client registered; end of stream or any error other
      // than EAGAIN falls through to removal.
      if (n > 0 && !line_done) continue;
      ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
      if (line_done) {
        answer_and_close(fd);
      } else {
        ::close(fd);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  auto path = vantoro::platform::pipe_host_path(argc == 3 ? argv[2] : "");
  if ((mode != "threads" && mode != "epoll") || !path) {
    std::fprintf(stderr, "usage: vantoro-line-server threads|epoll <pipe>\n");
    return 2;
  }
  const int listener = listen_at(*path);
  if (listener < 0) {
    std::perror("listen");
    return 1;
  }
  return mode == "threads" ? serve_threads(listener) : serve_epoll(listener);
}
