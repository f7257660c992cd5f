/*
 * Checks make_fact_id, once with the system random source and once with fixed-byte sources, then
 * whole_seconds_between and the fallback that fact_from uses when a fact's from text does not
 * parse.
 */
#include "service/lessons/participation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "service/lessons/lesson_time.h"

namespace vantoro::service {
namespace {

// Only 0-9 and a-f count, so an uppercase digit in an id makes the count of 32 below fall short.
bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Ids from the system's generator: canonical version-4 text, never the same twice.
TEST(FactId, SystemIdsAreVersionFourAndNeverRepeat) {
  // A repeated id adds nothing to the set, so any duplicate among the 2000 draws leaves the final
  // size below 2000.
  std::set<std::string> ids;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = make_fact_id(system_random_fill);
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[at], '-') << id;
    EXPECT_EQ(id[14], '4') << id;
    // Position 19 holds the variant nibble, which must be 8, 9, a or b.
    EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
    EXPECT_EQ(std::count_if(id.begin(), id.end(), is_lower_hex), 32) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 2000u);
}

// The version and variant bits replace what the source gave, and nothing else changes.
TEST(FactId, SetsOnlyTheVersionAndVariantBits) {
  // With every source byte equal, only the version nibble and the variant's top two bits can
  // differ: 0xFF gives "4fff" and "bfff", 0x00 gives "4000" and "8000".
  auto fill_with = [](std::uint8_t byte) {
    return RandomFill([byte](std::span<std::uint8_t> out) { std::fill(out.begin(), out.end(), byte); });
  };
  EXPECT_EQ(make_fact_id(fill_with(0xFF)), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(make_fact_id(fill_with(0x00)), "00000000-0000-4000-8000-000000000000");
}

TEST(LessonTime, WholeSecondsRoundTowardZeroAcrossTheWholeSpan) {
  using std::chrono::milliseconds;
  const time::Instant t{std::chrono::seconds{1'741'000'000}};
  // 300.999 s truncates to 300, and -1.999 s to -1 rather than -2, so the rounding is toward zero
  // and not a floor.
  EXPECT_EQ(whole_seconds_between(t, t + milliseconds(300'999)), 300);
  EXPECT_EQ(whole_seconds_between(t + milliseconds(1'999), t), -1);
  // The span from the earliest to the latest instant must come out whole, without overflow.
  EXPECT_EQ(whole_seconds_between(time::kEarliestInstant, time::kLatestInstant), 18'429'206'399);
}

TEST(LessonTime, AFromThatDoesNotReadIsTheEarliestInstant) {
  records::Fact fact;
  // A from text that does not parse as a timestamp.
  fact.from = "gestern";
  EXPECT_EQ(fact_from(fact), time::kEarliestInstant);
  const time::Instant t{std::chrono::seconds{1'741'000'000}};
  // Closing still writes `to` as millisecond UTC text, even though from could not be read.
  close_fact_at(fact, t);
  EXPECT_EQ(fact.to, "2025-03-03T11:06:40.000Z");
}

}  // namespace
}  // namespace vantoro::service
