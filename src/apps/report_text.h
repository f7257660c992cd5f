#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

// How the scan writes its German report: whole lines prefixed "[apps] ", columns counted in characters.
namespace vantoro::apps {

inline constexpr std::string_view kReportPrefix = "[apps] ";

// Writes "[apps] " + TEXT + "\n" in one piece.
void report_line(std::ostream& report, std::string_view text);

// TEXT followed by spaces up to WIDTH characters; a longer text stays whole.
std::string pad_right(std::string_view text, std::size_t width);

// NUMBER in decimal, right-aligned in WIDTH characters.
std::string pad_left(std::size_t number, std::size_t width);

}  // namespace vantoro::apps
