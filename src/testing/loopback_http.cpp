/*
 * Runs a one-thread HTTP server on an ephemeral loopback port. The constructor binds port 0,
 * learns the real port with getsockname and starts serve(). serve polls in 20 ms steps so it sees
 * the destructor's stopping_ flag, then reads one request, records it under the mutex, passes it
 * to the handler and writes the reply before closing. requests() hands other threads a copy of the
 * record.
 */
#include "testing/loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vantoro::testing {

namespace {

constexpr int kPollMs = 20;

// Reads until the blank line that ends the head, then Content-Length more bytes of body, or none
// without that header; a closed or failing connection returns whatever arrived. Only the exact
// spelling "Content-Length: " before the end of the head is matched. For example, a head ending at
// index 100 with a length of 5 needs 109 bytes.
std::string read_request(int fd) {
  std::string data;
  char buffer[4096];
  std::size_t body_needed = std::string::npos;
  for (;;) {
    const std::size_t head_end = data.find("\r\n\r\n");
    if (head_end != std::string::npos && body_needed == std::string::npos) {
      body_needed = 0;
      const std::size_t length = data.find("Content-Length: ");
      if (length != std::string::npos && length < head_end)
        body_needed = std::stoul(data.substr(length + 16));
    }
    if (body_needed != std::string::npos && data.size() >= data.find("\r\n\r\n") + 4 + body_needed)
      return data;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return data;
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

LoopbackHttp::LoopbackHttp(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("loopback server");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

// serve sees the flag within one poll interval unless the handler is blocking; join waits for it
// to finish.
LoopbackHttp::~LoopbackHttp() {
  stopping_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::string LoopbackHttp::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> LoopbackHttp::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string LoopbackHttp::response(int status, const std::string& body, const std::string& extra_headers) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
}

void LoopbackHttp::serve() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const std::string request = read_request(fd);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const std::string reply = handler_(request);
    std::size_t sent = 0;
    while (sent < reply.size()) {
      const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
}

}  // namespace vantoro::testing
