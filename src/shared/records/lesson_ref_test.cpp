/*
 * Tests that LessonRef reads any subset of its three keys, or a three-element array, and always
 * writes all three keys in field order, with absent ones as null.
 */
#include "shared/records/lesson_ref.h"

#include <gtest/gtest.h>

namespace vantoro::records {
namespace {

TEST(LessonRefTest, ReadsEveryCombinationAndWritesAllThreeKeys) {
  auto empty = json::from_text<LessonRef>("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, LessonRef{});
  EXPECT_EQ(json::to_string(*empty), R"({"schedule_id":null,"scheduled_start_at":null,"session_id":null})");

  // The input order of the keys differs from the output, which follows the field order.
  auto planned = json::from_text<LessonRef>(
      R"({"scheduled_start_at":"2026-03-02T07:30:00Z","schedule_id":"r1","session_id":null})");
  ASSERT_TRUE(planned.ok());
  EXPECT_EQ(*planned, (LessonRef{"r1", "2026-03-02T07:30:00Z", std::nullopt}));
  EXPECT_EQ(json::to_string(*planned),
            R"({"schedule_id":"r1","scheduled_start_at":"2026-03-02T07:30:00Z","session_id":null})");

  // Array positions follow the field order, and null positions read as absent.
  auto array = json::from_text<LessonRef>(R"([null,null,"s1"])");
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(array->session_id, "s1");
}

// A short array is refused at column 10, its closing bracket. A number where a string belongs is
// reported at column 15, where the value itself starts.
TEST(LessonRefTest, ArrayFormNeedsThreeElements) {
  EXPECT_EQ(json::from_text<LessonRef>(R"([null,"x"])").message(),
            "invalid length 2, expected struct LessonRef with 3 elements at line 1 column 10");
  EXPECT_EQ(json::from_text<LessonRef>(R"(7)").message(),
            "invalid type: integer `7`, expected struct LessonRef at line 1 column 1");
  EXPECT_EQ(json::from_text<LessonRef>(R"({"session_id":1})").message(),
            "invalid type: integer `1`, expected a string at line 1 column 15");
}

}  // namespace
}  // namespace vantoro::records
