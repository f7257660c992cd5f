#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantoro::testing {

// The whole text of the file at the Windows path PATH; empty when it cannot be read (or does not exist).
std::string read_or_empty(std::string_view path);

// The whole text of the file at HOST_PATH on this machine (a test's own files beside the root); empty when it
// cannot be read.
std::string host_file_text(const std::string& host_path);

// The lines of TEXT, split at "\n" (a last piece without one counts when not empty).
std::vector<std::string> lines_of(std::string_view text);

}  // namespace vantoro::testing
