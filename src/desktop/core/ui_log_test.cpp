// The UI log: entries, rotation above the limit, the bounded wait for a turn, and writers of several threads.
#include "desktop/core/ui_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "testing/eventually.h"
#include "testing/fake_clock.h"
#include "testing/file_text.h"
#include "testing/temp_root.h"

namespace vantoro::desktop {
namespace {

using namespace std::chrono;

// How many numbered lines fit into the limit, and the bytes left over.
constexpr int kLinesWithinLimit = static_cast<int>(kUiLogLimitBytes / testing::kNumberedLineBytes);
constexpr std::size_t kLeftOver = kUiLogLimitBytes % testing::kNumberedLineBytes;

class UiLogTest : public ::testing::Test {
 protected:
  std::string read(std::string_view path) { return platform::read_file(path).value_or("<missing>"); }
  void write_log(const std::string& content) {
    ASSERT_TRUE(platform::create_directories(kUiLogFolder).ok());
    std::ofstream(*platform::host_path(kUiLogPath), std::ios::binary) << content;
  }

  testing::TempRoot root;
  // 2026-09-01T00:00:00.123456789Z
  testing::FakeClock clock{sys_days{year{2026} / 9 / 1} + nanoseconds(123'456'789)};
};

TEST_F(UiLogTest, AFreshMachineGetsTheFolderTheFileAndOneEntry) {
  ASSERT_TRUE(append_ui_log(clock, "abc").ok());
  EXPECT_EQ(read(kUiLogPath), "[1788220800.123] abc\n");
  clock.advance(milliseconds(1'500));
  ASSERT_TRUE(append_ui_log(clock, "zwei\nZeilen").ok());
  EXPECT_EQ(read(kUiLogPath), "[1788220800.123] abc\n[1788220801.623] zwei\nZeilen\n");
}

TEST_F(UiLogTest, ATimeBefore1970IsZero) {
  clock.set_wall(system_clock::time_point(-hours(24)));
  ASSERT_TRUE(append_ui_log(clock, "alt").ok());
  EXPECT_EQ(read(kUiLogPath), "[0.000] alt\n");
}

TEST_F(UiLogTest, RotatesOnlyAboveTheLimitKeepingOneGeneration) {
  const std::string full =
      testing::numbered_lines(1, kLinesWithinLimit) + std::string(kLeftOver - 1, 'y') + "\n";
  write_log(full);
  ASSERT_TRUE(append_ui_log(clock, "at the limit").ok());
  const std::string at_the_limit = full + "[1788220800.123] at the limit\n";
  EXPECT_EQ(read(kUiLogPath), at_the_limit);
  EXPECT_FALSE(platform::path_exists(kUiLogOlderPath));

  ASSERT_TRUE(platform::write_file(kUiLogOlderPath, "the older generation").ok());
  ASSERT_TRUE(append_ui_log(clock, "over it").ok());
  EXPECT_EQ(read(kUiLogPath), "[1788220800.123] over it\n");
  // The first line no longer fits; the second one starts the older generation.
  EXPECT_EQ(read(kUiLogOlderPath), at_the_limit.substr(testing::kNumberedLineBytes));
}

TEST_F(UiLogTest, AGrownLogKeepsItsNewestLinesWithinTheLimit) {
  // Someone else appended three times the limit, and a line cut short before them.
  write_log("[1788220000.000] abgeschnitten" + testing::numbered_lines(1, 3 * kLinesWithinLimit + 7));
  ASSERT_TRUE(append_ui_log(clock, "neu").ok());
  EXPECT_EQ(read(kUiLogPath), "[1788220800.123] neu\n");
  EXPECT_EQ(read(kUiLogOlderPath), testing::numbered_lines(2 * kLinesWithinLimit + 8, kLinesWithinLimit));
}

TEST_F(UiLogTest, AFolderThatCannotBeMadeIsAnOpenFailure) {
  ASSERT_TRUE(platform::write_file(R"(C:\ProgramData)", "a file where the folder belongs").ok());
  const Status written = append_ui_log(clock, "abc");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.message(), "Log open failed: Not a directory (os error 20)");
}

// Another holder keeps the turn: the writer tries on the clock's time, and after the wait appends without
// rotating; a turn given up during the wait is taken.
TEST_F(UiLogTest, WaitsForItsTurnOnlyUpToTheLimit) {
  const UiLogWait wait{milliseconds(300), milliseconds(10)};
  const std::string grown = testing::numbered_lines(1, kLinesWithinLimit + 1);
  for (const bool released : {false, true}) {
    SCOPED_TRACE(released ? "released during the wait" : "held throughout");
    (void)platform::remove_file(kUiLogOlderPath);
    write_log(grown);
    auto opened = platform::SharedLogFile::open(kUiLogPath);
    ASSERT_TRUE(opened);
    std::optional<platform::SharedLogFile> holder(std::move(*opened));
    ASSERT_TRUE(holder->try_take_turn());

    auto writer = std::async(std::launch::async, [&] { return append_ui_log(clock, "wartet", wait); });
    ASSERT_TRUE(clock.wait_for_waiters(1));
    EXPECT_EQ(read(kUiLogPath), grown);  // nothing written before the turn or the end of the wait
    if (released) {
      holder.reset();
      clock.advance(wait.retry);
    } else {
      clock.advance(wait.limit);
    }
    ASSERT_TRUE(writer.get().ok());

    // The clock moved by the held wait first, then by one retry.
    const std::string entry = std::string(released ? "[1788220800.433]" : "[1788220800.423]") + " wartet\n";
    if (released) {
      EXPECT_EQ(read(kUiLogPath), entry);
      EXPECT_EQ(read(kUiLogOlderPath), testing::numbered_lines(2, kLinesWithinLimit));
    } else {
      EXPECT_EQ(read(kUiLogPath), grown + entry);
      EXPECT_FALSE(platform::path_exists(kUiLogOlderPath));
    }
  }
}

TEST_F(UiLogTest, ConcurrentWritersLoseNoLineAndRotateOnce) {
  const std::string grown = testing::numbered_lines(1, kLinesWithinLimit + 1);
  write_log(grown);
  // Real waits, long enough that every writer gets its turn: what is tested is that they take turns.
  const UiLogWait wait{testing::kRealLimit, milliseconds(1)};
  constexpr int kThreads = 8;
  constexpr int kLines = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t, wait] {
      for (int i = 0; i < kLines; ++i) {
        EXPECT_TRUE(
            append_ui_log(platform::system_clock(), std::to_string(t) + "/" + std::to_string(i), wait).ok());
      }
    });
  }
  for (auto& writer : writers) writer.join();
  const std::string log = read(kUiLogPath);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), kThreads * kLines);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; ++i) {
      EXPECT_NE(log.find("] " + std::to_string(t) + "/" + std::to_string(i) + "\n"), std::string::npos);
    }
  }
  // The large file was moved aside once, not replaced by a second rotation.
  EXPECT_EQ(read(kUiLogOlderPath), testing::numbered_lines(2, kLinesWithinLimit));
}

}  // namespace
}  // namespace vantoro::desktop
