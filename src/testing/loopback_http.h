#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantoro::testing {

// A small HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients: one connection at a time, one request per
// connection. The handler gets the raw request (head and body) and returns the raw response bytes; an empty
// response closes the connection without answering, and a handler may hold the connection by blocking.
class LoopbackHttp {
 public:
  using Handler = std::function<std::string(const std::string& request)>;

  explicit LoopbackHttp(Handler handler);
  ~LoopbackHttp();
  LoopbackHttp(const LoopbackHttp&) = delete;
  LoopbackHttp& operator=(const LoopbackHttp&) = delete;

  // "http://127.0.0.1:<port>"
  std::string base_url() const;
  std::vector<std::string> requests() const;

  // A complete response with status, extra header lines and body.
  static std::string response(int status, const std::string& body, const std::string& extra_headers = "");

 private:
  void serve();

  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace vantoro::testing
