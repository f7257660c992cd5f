#pragma once

#include <string_view>

namespace vantoro::desktop {

// The exit code of a start that broke one of its own invariants.
inline constexpr int kInternalErrorExitCode = 101;

// Writes "[APP] Interner Fehler: <message>" to standard error and ends the process with exit code 101,
// without running destructors of other threads' objects and without a core dump.
[[noreturn]] void stop_with_internal_error(std::string_view message);

}  // namespace vantoro::desktop
