#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shared/result.h"

namespace vantoro::testing {

// A stand-in for the service's pipe: listens on the Unix-domain socket at a path, reads one request line per
// connection and answers with canned bytes, then closes the connection. Serves one connection at a time.
// The answer to a request is the next one queued in sequence, else the one set for the request's variant
// (the request's bare name or its one key), else the default reply.
class FakeService {
 public:
  // Listens on SOCKET_PATH (its folder must exist) and answers every request with REPLY, sent exactly as
  // given: include the "\n" for a whole line; an empty reply closes the connection without an answer.
  // SETUP, when given, configures the service before it takes its first connection.
  static Result<std::unique_ptr<FakeService>> start(const std::string& socket_path, std::string reply,
                                                    const std::function<void(FakeService&)>& setup = {});
  ~FakeService();

  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  void set_reply(std::string reply);
  // The answer to every request of VARIANT ("EndSession", "GetPlan", ...) while no queued one is left.
  void set_reply_for(std::string_view variant, std::string reply);
  // Answers to the next requests, one each, in this order, before any other.
  void queue_replies(std::vector<std::string> replies);
  // Called on the service's thread with every request line (without its "\n"), as it is recorded.
  void set_request_observer(std::function<void(const std::string&)> observer);
  // Whether the request is read before the reply goes out (a service that does not read it resets the
  // connection).
  void set_reads_request(bool reads);
  // The request lines received so far (without their "\n"), one per connection that sent anything; a
  // connection closed without a byte (a probe) is no request.
  std::vector<std::string> requests() const;

 private:
  FakeService(int listen_fd, int wake_read, int wake_write, std::string reply);
  void serve();
  void answer(int connection);
  std::string reply_to(const std::string& request);

  int listen_fd_;
  int wake_read_;
  int wake_write_;
  mutable std::mutex mutex_;
  std::string reply_;
  std::map<std::string, std::string, std::less<>> replies_by_variant_;
  std::deque<std::string> queued_replies_;
  std::function<void(const std::string&)> observer_;
  bool reads_request_ = true;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace vantoro::testing
