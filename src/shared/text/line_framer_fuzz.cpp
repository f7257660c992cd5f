// The pipe's request framing, fed the input in pieces whose sizes the input's first bytes choose: the line
// it completes is exactly the stream up to and including the first line feed (or the whole stream when none
// comes), it refuses exactly the lines longer than its limit, and the pieces' sizes never matter.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shared/text/line_framer.h"

namespace {

using vantoro::text::LineFramer;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t limit = data[0];
  const std::size_t piece_seed = data[1];
  const std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);

  // What the framing must give, computed from the whole stream at once.
  const std::size_t feed = stream.find('\n');
  const std::string_view expected = feed == std::string_view::npos ? stream : stream.substr(0, feed + 1);
  const bool too_long = expected.size() > limit;

  LineFramer framer(limit);
  LineFramer::Step step = LineFramer::Step::NeedMore;
  std::size_t at = 0;
  std::size_t piece = 1 + piece_seed % 17;
  while (at < stream.size() && step == LineFramer::Step::NeedMore) {
    const std::size_t n = std::min(piece, stream.size() - at);
    step = framer.add(stream.substr(at, n));
    at += n;
    piece = 1 + (piece * 7 + piece_seed) % 23;
  }
  if (step == LineFramer::Step::NeedMore) step = framer.add({});
  // Once decided, the answer stays.
  check(framer.add("more\n") == step);

  if (too_long) {
    check(step == LineFramer::Step::TooLong);
  } else {
    check(step == LineFramer::Step::Complete);
    check(framer.line() == expected);
  }
  return 0;
}
