#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantoro::text {

// Collects one line of a byte stream from the pieces in which it arrives: everything up to and including the
// first line feed, or everything up to the end of the stream when none comes. Bytes after the line feed are
// dropped. A line (its line feed included) longer than the limit is refused as soon as it is.
class LineFramer {
 public:
  enum class Step { NeedMore, Complete, TooLong };

  explicit LineFramer(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // Takes the next piece; an empty piece is the end of the stream. Once the line is complete or refused, that
  // stays the answer and further pieces are ignored.
  Step add(std::string_view piece);

  const std::string& line() const { return line_; }
  std::string take_line() { return std::move(line_); }

 private:
  std::size_t max_bytes_;
  std::string line_;
  Step step_ = Step::NeedMore;
};

}  // namespace vantoro::text
