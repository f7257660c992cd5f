#pragma once

#include <cstddef>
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

// COUNT log lines of kNumberedLineBytes each, "Zeile <number>" and padding, numbered from FIRST on: a log of
// a known size whose lines tell where they stood.
inline constexpr std::size_t kNumberedLineBytes = 100;
std::string numbered_lines(int first, int count);

}  // namespace vantoro::testing
