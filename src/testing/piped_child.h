#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shared/result.h"

namespace vantoro::testing {

struct PipedChildOptions {
  std::vector<std::string> arguments;                            // after the program itself
  std::vector<std::pair<std::string, std::string>> environment;  // set on top of this process's environment
  bool close_output_early = false;  // the parent closes its end of the child's standard output at once
  std::uint64_t zero_bytes_after_input = 0;  // written to standard input after INPUT, never held in memory
};

struct PipedChildRun {
  int exit_code = -1;  // -1 when the child did not exit normally
  int signal = 0;      // the signal that ended it, if any
  std::string output;
  std::string errors;
  long peak_rss_kib = 0;
};

// Runs PROGRAM with its standard input, output and error connected to this process, feeds it INPUT (then
// closes its input) while collecting what it writes, and waits for it to end.
Result<PipedChildRun> run_piped_child(const std::string& program, std::string_view input,
                                      const PipedChildOptions& options = {});

}  // namespace vantoro::testing
