#include "desktop/core/console.h"

#include <cstdio>
#include <mutex>

namespace vantoro::desktop {
namespace {

class StandardConsole final : public Console {
 public:
  void print(std::string_view line) override { write(stdout, line); }
  void print_error(std::string_view line) override { write(stderr, line); }

 private:
  // One line at a time, whole, and at once: the streams may be pipes read by a supervisor.
  void write(std::FILE* stream, std::string_view line) {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
  }
  std::mutex mutex_;
};

}  // namespace

Console& standard_console() {
  static StandardConsole console;
  return console;
}

}  // namespace vantoro::desktop
