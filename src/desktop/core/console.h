#pragma once

#include <string_view>

namespace vantoro::desktop {

// Where the app's own log lines go: standard output and standard error, one line each.
class Console {
 public:
  virtual ~Console() = default;
  virtual void print(std::string_view line) = 0;
  virtual void print_error(std::string_view line) = 0;
};

// The process's standard streams.
Console& standard_console();

}  // namespace vantoro::desktop
