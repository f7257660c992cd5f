/*
 * Feeds LineFramer one piece at a time, keeping only bytes up to the first line feed.
 */
#include "shared/text/line_framer.h"

namespace vantoro::text {

LineFramer::Step LineFramer::add(std::string_view piece) {
  if (step_ != Step::NeedMore) return step_;
  if (piece.empty()) return step_ = Step::Complete;
  const std::size_t lf = piece.find('\n');
  const std::string_view part = lf == std::string_view::npos ? piece : piece.substr(0, lf + 1);
  // The limit counts the line feed too: with 9, "12345678\n" fits and "123456789\n" is refused.
  if (line_.size() + part.size() > max_bytes_) {
    line_.clear();
    return step_ = Step::TooLong;
  }
  line_.append(part);
  if (lf != std::string_view::npos) step_ = Step::Complete;
  return step_;
}

}  // namespace vantoro::text
