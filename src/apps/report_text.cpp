/*
 * Formats the scan's report: report_line writes one prefixed line per call and flushes it, while
 * the padding helpers align columns, pad_right counting UTF-8 characters rather than bytes.
 */
#include "apps/report_text.h"

namespace vantoro::apps {

namespace {

// Characters in UTF-8 TEXT: every byte that does not continue a sequence starts one.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

}  // namespace

void report_line(std::ostream& report, std::string_view text) {
  std::string line;
  // The whole line is built first, so it reaches the stream in one insertion, followed by a flush.
  line.reserve(kReportPrefix.size() + text.size() + 1);
  line.append(kReportPrefix).append(text).push_back('\n');
  report << line << std::flush;
}

std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  const std::size_t count = character_count(text);
  // "Größe" has 7 bytes but 5 characters, so width 8 adds 3 spaces.
  if (count < width) out.append(width - count, ' ');
  return out;
}

std::string pad_left(std::size_t number, std::size_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

}  // namespace vantoro::apps
