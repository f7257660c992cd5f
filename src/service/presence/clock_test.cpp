/*
 * Tests for the presence clock using a fake system clock and a temporary root for clock.json. They
 * cover a fresh local reference per boot, reuse of a saved one only within its boot, and
 * replacement of damaged files. They also check the one-second dead band, the logging of
 * corrections from 60 s in whole seconds, and the wrong-clock window that only a local reference's
 * correction of two minutes or more leaves. The rest cover tick counts that run backwards,
 * arithmetic out of the instant range, and which BootId registry values count.
 */
#include "service/presence/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/files.h"
#include "testing/fake_clock.h"
#include "testing/file_text.h"
#include "testing/log_capture.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using vantoro::testing::logged;
using vantoro::testing::read_or_empty;

constexpr std::string_view kPrefetch =
    R"(HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)";

class ClockTest : public ::testing::Test {
 protected:
  time::Instant wall() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(system.wall_now()); }

  // One request to the backend that takes ROUND_TRIP and answers with the local clock's reading at the
  // middle of it plus OFF.
  std::string reply_off_by(Clock& clock, milliseconds off, milliseconds round_trip = 200ms) {
    // The tick is read before the request and the server time at the midpoint, so the correction
    // sees exactly OFF.
    const std::uint64_t request_tick = tick_count_ms(system);
    system.advance(round_trip / 2);
    const time::Instant server_time = clock_now(clock) + off;
    system.advance(round_trip / 2);
    // Returns the service log text written during the call.
    return logged([&] { observe_server_time(clock, server_time, request_tick); });
  }

  vantoro::testing::TempRoot root;
  vantoro::testing::FakeClock system;
};

TEST_F(ClockTest, ANewBootStartsFromTheLocalClockAndSavesIt) {
  const time::Instant start = wall();
  auto clock = load_clock_reference("7", system);
  system.advance(2500ms);
  EXPECT_EQ(clock_now(*clock), start + 2500ms);
  auto saved = json::from_text<records::Reference>(read_or_empty(kClockFile));
  ASSERT_TRUE(saved) << saved.message();
  // The saved mono is the tick at load, 2500 ms before now, and the reference is marked local.
  EXPECT_EQ(*saved, (records::Reference{start, tick_count_ms(system) - 2500, "7", true}));
  EXPECT_FALSE(take_wrong_clock_window(*clock));
}

TEST_F(ClockTest, TheSavedReferenceCountsOnlyInItsOwnBoot) {
  // A backend reference from an hour ago, saved with an empty boot id.
  const records::Reference backend{wall() - 1h, 1000, "", false};
  save_clock_reference(backend);
  auto same_boot = load_clock_reference("", system);  // BootId unreadable on both runs
  EXPECT_EQ(same_boot->reference, backend);

  auto other_boot = load_clock_reference("8", system);
  EXPECT_TRUE(other_boot->reference.local);
  // The fake clock has not advanced, so the fresh reference starts at the current wall time.
  EXPECT_EQ(other_boot->reference.server, wall());

  // An empty file, truncated JSON and a record with an unparsable server time are each replaced by
  // a fresh, readable reference.
  for (std::string_view damaged : {"", "{", R"({"server":"x","mono":1,"boot":"8","local":false})"}) {
    ASSERT_TRUE(platform::write_file(kClockFile, damaged));
    auto fresh = load_clock_reference("8", system);
    EXPECT_TRUE(fresh->reference.local) << damaged;
    EXPECT_TRUE(json::from_text<records::Reference>(read_or_empty(kClockFile))) << damaged;
  }
}

TEST_F(ClockTest, TheFirstBackendTimeAlwaysReplacesALocalReference) {
  auto clock = load_clock_reference("7", system);
  system.advance(10s);
  // 500 ms is inside the dead band, but a local reference is always replaced; 0 s is below the
  // logging threshold.
  EXPECT_EQ(reply_off_by(*clock, 500ms), "");
  EXPECT_FALSE(clock->reference.local);
  // With a 200 ms round trip, the middle is 100 ms before the reply tick.
  EXPECT_EQ(clock->reference.mono, tick_count_ms(system) - 100);  // the middle of the round trip
  EXPECT_EQ(json::from_text<records::Reference>(read_or_empty(kClockFile))->local, false);

  // Within the dead band nothing changes, not even the file.
  const std::string saved = read_or_empty(kClockFile);
  const records::Reference kept = clock->reference;
  system.advance(5s);
  EXPECT_EQ(reply_off_by(*clock, 999ms), "");
  EXPECT_EQ(reply_off_by(*clock, -999ms), "");
  EXPECT_EQ(clock->reference, kept);
  EXPECT_EQ(read_or_empty(kClockFile), saved);

  const time::Instant before = clock_now(*clock);
  // A zero round trip makes the offset exactly 1000 ms, the edge of the dead band, which moves the
  // reference.
  EXPECT_EQ(reply_off_by(*clock, 1000ms, 0ms), "");
  EXPECT_EQ(clock_now(*clock), before + 1000ms);
  EXPECT_NE(read_or_empty(kClockFile), saved);
}

TEST_F(ClockTest, CorrectionsAreLoggedInWholeSecondsAndLargeOnesMarkTheWrongClock) {
  // Offsets truncate to whole seconds: 59900 ms gives 59 and is not logged, -60200 ms logs -60,
  // and 119999 ms logs 119 while staying below the 120 s that marks a window.
  const struct {
    milliseconds off;
    std::string log;
  } cases[] = {
      {59'900ms, ""},
      {-60'200ms, "[SERVICE][INFO] [clock] Uhr um -60 s korrigiert.\n"},
      {90s, "[SERVICE][INFO] [clock] Uhr um 90 s korrigiert.\n"},
      {119'999ms, "[SERVICE][INFO] [clock] Uhr um 119 s korrigiert.\n"},
  };
  for (const auto& c : cases) {
    auto clock = load_clock_reference("7", system);
    EXPECT_EQ(reply_off_by(*clock, c.off), c.log) << c.off.count();
    EXPECT_FALSE(take_wrong_clock_window(*clock)) << c.off.count();
  }
}

TEST_F(ClockTest, AStartFromAClockTwoMinutesWrongIsMarked) {
  for (const milliseconds off : {150'000ms, -150'000ms}) {
    (void)platform::remove_file(kClockFile);
    auto clock = load_clock_reference("7", system);
    const time::Instant start = clock->reference.server;
    system.advance(10s);
    // What the local reference reads at the reply tick, a full 200 ms round trip after now.
    const time::Instant old_reading_at_reply = clock_now(*clock) + 200ms;
    const std::string log = reply_off_by(*clock, off);
    EXPECT_EQ(log,
              "[SERVICE][INFO] [clock] Uhr um " + std::to_string(off.count() / 1000) + " s korrigiert.\n");
    const time::Instant corrected = clock_now(*clock);
    EXPECT_EQ(corrected, old_reading_at_reply + off);

    auto window = take_wrong_clock_window(*clock);
    ASSERT_TRUE(window) << off.count();
    // Trace: +150 s gives an error of +150 s, so the window runs from start to the corrected time;
    // -150 s runs from start minus 150 s to the uncorrected reading.
    if (off > 0ms) {
      EXPECT_EQ(*window, (WrongClockWindow{start, corrected}));
    } else {
      EXPECT_EQ(*window, (WrongClockWindow{start + off, old_reading_at_reply}));
    }
    EXPECT_FALSE(take_wrong_clock_window(*clock));

    // Later corrections follow the backend but mark nothing: the reference is no longer local.
    system.advance(1min);
    // 150 s is still logged, being over 60 s.
    EXPECT_NE(reply_off_by(*clock, off), "");
    EXPECT_FALSE(take_wrong_clock_window(*clock));
  }
}

TEST_F(ClockTest, ABackendReferenceOfThisBootMarksNothingAfterARestart) {
  // A non-local reference saved for boot 7 is reused, so even a large correction leaves no window.
  save_clock_reference(records::Reference{wall(), tick_count_ms(system), "7", false});
  auto clock = load_clock_reference("7", system);
  system.advance(30s);
  EXPECT_EQ(reply_off_by(*clock, 150s), "[SERVICE][INFO] [clock] Uhr um 150 s korrigiert.\n");
  EXPECT_FALSE(take_wrong_clock_window(*clock));
}

TEST_F(ClockTest, ATickCountBelowTheRequestCountsAsNoRoundTrip) {
  auto clock = load_clock_reference("7", system);
  system.advance(10s);
  const std::uint64_t now_tick = tick_count_ms(system);
  // ticks_since gives zero, so the middle tick is the request tick itself.
  observe_server_time(*clock, wall() + 5s, now_tick + 400);  // "sent" after the reply came
  EXPECT_EQ(clock->reference.mono, now_tick + 400);
  EXPECT_EQ(clock->reference.server, wall() + 5s);
}

TEST_F(ClockTest, AServerTimeWhoseArithmeticLeavesTheRangeChangesNothing) {
  auto clock = load_clock_reference("7", system);
  const records::Reference before = clock->reference;
  const std::string saved = read_or_empty(kClockFile);
  system.advance(1s);
  // The last instant plus half the round trip, and a difference of more than 292 years.
  for (const time::Instant far : {time::kLatestInstant, time::kEarliestInstant}) {
    // A request tick 200 ms back makes a 200 ms round trip.
    EXPECT_EQ(logged([&] { observe_server_time(*clock, far, tick_count_ms(system) - 200); }), "");
    EXPECT_EQ(clock->reference, before);
    EXPECT_FALSE(take_wrong_clock_window(*clock));
  }
  EXPECT_EQ(read_or_empty(kClockFile), saved);
}

TEST(BootId, OnlyFourByteNumbersCount) {
  auto registry = platform::memory_registry();
  // An empty registry has no BootId value.
  EXPECT_EQ(read_boot_id(*registry), "");
  // Only DWORD and big-endian DWORD values up to 4294967295 count; QWORD, string, binary and a
  // DWORD holding 2^32 give empty.
  const struct {
    platform::RegValue value;
    std::string id;
  } cases[] = {
      {platform::RegValue::dword(42), "42"},
      {platform::RegValue::dword(4'294'967'295u), "4294967295"},
      {platform::RegValue{platform::RegType::DwordBigEndian, std::uint64_t{7}}, "7"},
      {platform::RegValue::qword(42), ""},
      {platform::RegValue::sz("42"), ""},
      {platform::RegValue::binary(std::string("\x2a\0\0\0", 4)), ""},
      {platform::RegValue{platform::RegType::Dword, std::uint64_t{1} << 32}, ""},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same value before reading it back.
    ASSERT_TRUE(registry->set_value(kPrefetch, "BootId", c.value));
    EXPECT_EQ(read_boot_id(*registry), c.id);
  }
}

}  // namespace
}  // namespace vantoro::service
