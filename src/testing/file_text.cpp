/*
 * Reads file text whole and splits or builds line-based text for tests.
 */
#include "testing/file_text.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/files.h"

namespace vantoro::testing {

std::string read_or_empty(std::string_view path) { return platform::read_file(path).value_or(std::string()); }

std::string host_file_text(const std::string& host_path) {
  std::ifstream file(host_path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    out.emplace_back(text.substr(0, end));
    // For example "a\nb" gives {"a","b"}, "a\n" gives {"a"} and "a\n\nb" gives {"a","","b"}.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return out;
}

std::string numbered_lines(int first, int count) {
  std::string out;
  out.reserve(kNumberedLineBytes * static_cast<std::size_t>(count));
  char line[128];
  for (int i = first; i < first + count; ++i) {
    // "Zeile " (6) plus 7 digits plus a space is 14 bytes, then 100 - 15 = 85 zeros, then "\n":
    // 100 bytes in all while the number fits in 7 digits.
    std::snprintf(line, sizeof line, "Zeile %07d %0*d\n", i, static_cast<int>(kNumberedLineBytes) - 15, 0);
    out += line;
  }
  return out;
}

}  // namespace vantoro::testing
