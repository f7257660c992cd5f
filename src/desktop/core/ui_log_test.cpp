// The UI log: entries, rotation above the limit, and writers of several threads.
#include "desktop/core/ui_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "testing/fake_clock.h"
#include "testing/temp_root.h"

namespace vantoro::desktop {
namespace {

using namespace std::chrono;

class UiLogTest : public ::testing::Test {
 protected:
  std::string read(std::string_view path) { return platform::read_file(path).value_or("<missing>"); }
  // A log of exactly SIZE bytes.
  void fill_log(std::uint64_t size) {
    ASSERT_TRUE(platform::create_directories(kUiLogFolder).ok());
    std::ofstream(*platform::host_path(kUiLogPath), std::ios::binary) << std::string(size, 'x');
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
  fill_log(kUiLogLimitBytes);
  ASSERT_TRUE(append_ui_log(clock, "at the limit").ok());
  EXPECT_EQ(platform::file_info(kUiLogPath)->size, kUiLogLimitBytes + 30);
  EXPECT_FALSE(platform::path_exists(kUiLogOlderPath));

  ASSERT_TRUE(platform::write_file(kUiLogOlderPath, "the older generation").ok());
  ASSERT_TRUE(append_ui_log(clock, "over it").ok());
  EXPECT_EQ(read(kUiLogPath), "[1788220800.123] over it\n");
  EXPECT_EQ(platform::file_info(kUiLogOlderPath)->size, kUiLogLimitBytes + 30);
}

TEST_F(UiLogTest, AFolderThatCannotBeMadeIsAnOpenFailure) {
  ASSERT_TRUE(platform::write_file(R"(C:\ProgramData)", "a file where the folder belongs").ok());
  const Status written = append_ui_log(clock, "abc");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.message(), "Log open failed: Not a directory (os error 20)");
}

TEST_F(UiLogTest, ConcurrentWritersLoseNoLineAndRotateOnce) {
  fill_log(kUiLogLimitBytes + 1);
  constexpr int kThreads = 8;
  constexpr int kLines = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < kLines; ++i)
        EXPECT_TRUE(append_ui_log(clock, std::to_string(t) + "/" + std::to_string(i)).ok());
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
  EXPECT_EQ(platform::file_info(kUiLogOlderPath)->size, kUiLogLimitBytes + 1);
}

}  // namespace
}  // namespace vantoro::desktop
