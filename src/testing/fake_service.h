#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shared/result.h"

namespace vantoro::testing {

// A stand-in for the service's pipe: listens on the Unix-domain socket at a path, reads one request line per
// connection and answers with canned bytes, then closes the connection. Serves one connection at a time.
class FakeService {
 public:
  // Listens on SOCKET_PATH (its folder must exist) and answers every request with REPLY, sent exactly as
  // given: include the "\n" for a whole line; an empty reply closes the connection without an answer.
  static Result<std::unique_ptr<FakeService>> start(const std::string& socket_path, std::string reply);
  ~FakeService();

  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  void set_reply(std::string reply);
  // Whether the request is read before the reply goes out (a service that does not read it resets the
  // connection).
  void set_reads_request(bool reads);
  // The request lines received so far (without their "\n"), one per connection.
  std::vector<std::string> requests() const;

 private:
  FakeService(int listen_fd, int wake_read, int wake_write, std::string reply);
  void serve();
  void answer(int connection);

  int listen_fd_;
  int wake_read_;
  int wake_write_;
  mutable std::mutex mutex_;
  std::string reply_;
  bool reads_request_ = true;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace vantoro::testing
