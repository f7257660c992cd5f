/*
 * Tests ByteBuffer's write paths, appending the buffer to itself across many growths, and removal
 * from the front past the end. Also checks that copies stay independent while moves keep the
 * bytes.
 */
#include "shared/text/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vantoro::text {
namespace {

TEST(ByteBuffer, GrowsAtTheEndAndForgetsAtTheFront) {
  ByteBuffer buffer;
  EXPECT_TRUE(buffer.empty());
  buffer.append("one\n");
  char* room = buffer.room(3);
  std::memcpy(room, "two", 3);
  buffer.commit(3);
  buffer.push_back('\n');
  EXPECT_EQ(buffer.view(), "one\ntwo\n");

  // Growing past what was there keeps it, also when the bytes appended are the buffer's own.
  for (int i = 0; i < 12; ++i) buffer.append(buffer.view());
  // Each self-append doubles the 8 bytes, so twelve rounds give 8 << 12 = 32768.
  EXPECT_EQ(buffer.size(), std::size_t{8} << 12);
  EXPECT_EQ(buffer.view().substr(0, 16), "one\ntwo\none\ntwo\n");

  buffer.erase_front(buffer.size() - 4);
  EXPECT_EQ(buffer.view(), "two\n");
  buffer.erase_front(10);
  EXPECT_TRUE(buffer.empty());
}

TEST(ByteBuffer, CopiesAndMovesItsBytes) {
  ByteBuffer original("abc");
  ByteBuffer copy = original;
  copy.append("d");
  EXPECT_EQ(original.view(), "abc");
  EXPECT_EQ(copy.view(), "abcd");
  ByteBuffer moved = std::move(copy);
  EXPECT_EQ(moved.view(), "abcd");
  // Copy-assigning into a moved-from buffer must give it the bytes back.
  copy = moved;
  EXPECT_EQ(copy.view(), "abcd");
}

}  // namespace
}  // namespace vantoro::text
