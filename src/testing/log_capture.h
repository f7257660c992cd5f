#pragma once

#include <string>
#include <utility>

namespace vantoro::testing {

// Captures what this process writes to standard error while it lives, every line of the service log among it
// ("[SERVICE][INFO] ..."), instead of letting it reach the terminal. A capture made inside another one holds
// the lines until it ends; the outer one sees only those written outside the inner one.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything captured so far.
  std::string text() const;

 private:
  int file_ = -1;   // where standard error goes meanwhile
  int saved_ = -1;  // standard error as it was before
};

// What BODY writes to standard error (the service log's lines).
template <class F>
std::string logged(F&& body) {
  LogCapture capture;
  std::forward<F>(body)();
  return capture.text();
}

}  // namespace vantoro::testing
