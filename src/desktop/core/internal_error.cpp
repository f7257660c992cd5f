#include "desktop/core/internal_error.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vantoro::desktop {

void stop_with_internal_error(std::string_view message) {
  const std::string line = "[APP] Interner Fehler: " + std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  // Other threads (the watchdog, tasks) still run: ending here must not tear down what they use.
  std::_Exit(kInternalErrorExitCode);
}

}  // namespace vantoro::desktop
