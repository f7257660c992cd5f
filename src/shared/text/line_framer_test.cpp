/*
 * Tests LineFramer with a limit of 9 bytes over a table of piece sequences. Also checks that a
 * refused line keeps its answer through later pieces and the end of the stream.
 */
#include "shared/text/line_framer.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantoro::text {
namespace {

using Step = LineFramer::Step;

struct Case {
  const char* name;
  std::vector<std::string> pieces;  // "" is the end of the stream
  Step step;
  std::string line;
};

TEST(LineFramer, CollectsOneLineFromItsPieces) {
  const Case cases[] = {
      {"whole line in one piece", {"\"Ping\"\n"}, Step::Complete, "\"Ping\"\n"},
      {"byte by byte", {"a", "b", "\n"}, Step::Complete, "ab\n"},
      {"what follows the line feed is dropped", {"a\nb\n"}, Step::Complete, "a\n"},
      {"the end of the stream ends the line", {"ab", ""}, Step::Complete, "ab"},
      {"an empty stream is an empty line", {""}, Step::Complete, ""},
      {"still waiting", {"ab"}, Step::NeedMore, "ab"},
      {"exactly the limit, line feed included", {"12345678\n"}, Step::Complete, "12345678\n"},
      {"one over the limit", {"123456789\n"}, Step::TooLong, ""},
      {"over the limit across pieces", {"12345", "67890"}, Step::TooLong, ""},
      {"bytes after the line feed do not count", {"1234\n", "567890"}, Step::Complete, "1234\n"},
      {"NUL bytes are bytes", {std::string("a\0b\n", 4)}, Step::Complete, std::string("a\0b\n", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineFramer framer(9);
    Step step = Step::NeedMore;
    // Pieces after a decision still go through add, so the table also checks that they change
    // neither the step nor the line, as in the row with bytes after the line feed.
    for (const std::string& piece : c.pieces) step = framer.add(piece);
    EXPECT_EQ(step, c.step);
    EXPECT_EQ(framer.line(), c.line);
  }
}

TEST(LineFramer, ARefusedLineStaysRefused) {
  LineFramer framer(2);
  // Three bytes exceed the limit of 2 at once, before any line feed arrives.
  EXPECT_EQ(framer.add("abc"), Step::TooLong);
  EXPECT_EQ(framer.add("\n"), Step::TooLong);
  EXPECT_EQ(framer.add(""), Step::TooLong);
}

}  // namespace
}  // namespace vantoro::text
