// The UI log: entries, rotation above the limit (only into the ui.log.1 that is there), the bounded waits for
// the turn and the cut lock, an entry appended while the log is cut, and writers of several threads.
#include "desktop/core/ui_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <optional>
#include <thread>
#include <vector>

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
  // Writes ui.log, with an empty ui.log.1 beside it where there is none, as the service makes both files.
  void write_log(const std::string& content) {
    ASSERT_TRUE(platform::create_directories(kUiLogFolder).ok());
    std::ofstream(*platform::host_path(kUiLogPath), std::ios::binary) << content;
    if (!platform::path_exists(kUiLogOlderPath)) {
      ASSERT_TRUE(platform::write_file(kUiLogOlderPath, "").ok());
    }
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
  EXPECT_EQ(read(kUiLogOlderPath), "");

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

// The student may make no file in the service's folder: without the ui.log.1 the service makes, the entry
// goes to the large file, and nothing is made or cut.
TEST_F(UiLogTest, WithoutTheOlderFileTheLogIsNotCut) {
  const std::string grown = testing::numbered_lines(1, kLinesWithinLimit + 1);
  write_log(grown);
  ASSERT_TRUE(platform::remove_file(kUiLogOlderPath).ok());
  ASSERT_TRUE(append_ui_log(clock, "neu").ok());
  EXPECT_EQ(read(kUiLogPath), grown + "[1788220800.123] neu\n");
  EXPECT_FALSE(platform::path_exists(kUiLogOlderPath));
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
    write_log(grown);
    ASSERT_TRUE(platform::write_file(kUiLogOlderPath, "").ok());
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
      EXPECT_EQ(read(kUiLogOlderPath), "");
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

// FakeClock's time, counting the sleeps taken on it: a test tells by them which wait a writer has come to.
class CountingClock final : public platform::Clock {
 public:
  explicit CountingClock(testing::FakeClock& clock) : clock_(clock) {}
  system_clock::time_point wall_now() override { return clock_.wall_now(); }
  milliseconds tick_count() override { return clock_.tick_count(); }
  platform::Ticks interrupt_time() override { return clock_.interrupt_time(); }
  void sleep_for(milliseconds period) override {
    ++sleeps_;
    clock_.sleep_for(period);
  }
  bool wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, milliseconds period,
                const std::function<bool()>& ready) override {
    return clock_.wait_for(lock, cv, period, ready);
  }
  int sleeps() const { return sleeps_; }

 private:
  testing::FakeClock& clock_;
  std::atomic<int> sleeps_{0};
};

// Whatever fails in a test, no writer is left waiting at its end: GO_ON is given, unless it was, and the fake
// clock moves until every writer is done.
struct EndWriters {
  testing::FakeClock& clock;
  std::vector<std::future<Status>*> writers;
  std::promise<void>* go_on = nullptr;
  ~EndWriters() {
    try {
      if (go_on != nullptr) go_on->set_value();
    } catch (const std::future_error&) {
    }
    for (auto* writer : writers) {
      while (writer->valid() && writer->wait_for(milliseconds(1)) != std::future_status::ready)
        clock.advance(milliseconds(10));
    }
  }
};

// One writer is held at the cut, between comparing the size with the copy's and cutting ui.log, while a
// writer without the turn appends: the entry ends up in one of the two files, not in neither.
TEST_F(UiLogTest, AnEntryAppendedWhileTheLogIsCutIsKept) {
  const UiLogWait wait{milliseconds(300), milliseconds(10)};
  write_log(testing::numbered_lines(1, kLinesWithinLimit + 1));
  std::promise<void> at_cut;
  std::promise<void> go_on;
  std::future<Status> cutter;
  std::future<Status> blind;
  CountingClock blind_clock(clock);
  EndWriters end_writers{clock, {&cutter, &blind}, &go_on};
  cutter = std::async(std::launch::async, [&] {
    return append_ui_log(clock, "schneidet", wait, [&] {
      at_cut.set_value();
      go_on.get_future().wait();
    });
  });
  ASSERT_EQ(at_cut.get_future().wait_for(testing::kRealLimit), std::future_status::ready);

  blind = std::async(std::launch::async, [&] { return append_ui_log(blind_clock, "ohne Zug", wait); });
  ASSERT_TRUE(clock.wait_for_waiters(1));  // for the turn, which the cutter holds
  const int turn_sleeps = blind_clock.sleeps();
  clock.advance(wait.limit);
  // Past its wait for the turn, the writer has either appended or waits for what the cutter holds.
  ASSERT_TRUE(testing::eventually([&] {
    return blind.wait_for(milliseconds(0)) == std::future_status::ready || blind_clock.sleeps() > turn_sleeps;
  }));
  go_on.set_value();
  ASSERT_TRUE(cutter.get().ok());
  ASSERT_TRUE(testing::eventually([&] {
    clock.advance(wait.retry);
    return blind.wait_for(milliseconds(1)) == std::future_status::ready;
  }));
  ASSERT_TRUE(blind.get().ok());

  const std::string log = read(kUiLogPath);
  const std::string older = read(kUiLogOlderPath);
  const bool in_log = log.find("] ohne Zug\n") != std::string::npos;
  const bool in_older = older.find("] ohne Zug\n") != std::string::npos;
  EXPECT_TRUE(in_log || in_older) << "in ui.log: " << in_log << ", in ui.log.1: " << in_older;
  EXPECT_EQ(older, testing::numbered_lines(2, kLinesWithinLimit));
  EXPECT_NE(log.find("] schneidet\n"), std::string::npos) << log.substr(0, 200);
}

// Someone else keeps the cut lock: the writer with the turn neither copies into ui.log.1 nor waits for the
// lock (the entry goes to the large file at once), and a writer without either lock appends after both waits.
TEST_F(UiLogTest, ACutLockKeptElsewhereCutsNothingAndHoldsNoWriterUp) {
  const UiLogWait wait{milliseconds(300), milliseconds(10)};
  const std::string grown = testing::numbered_lines(1, kLinesWithinLimit + 1);
  write_log(grown);
  ASSERT_TRUE(platform::write_file(kUiLogOlderPath, "the older generation").ok());
  auto holder = platform::SharedLogFile::open(kUiLogPath);
  ASSERT_TRUE(holder);
  ASSERT_TRUE(holder->try_take_cut_lock());

  CountingClock counting(clock);
  std::future<Status> cutter;
  std::future<Status> blind;
  EndWriters end_writers{clock, {&cutter, &blind}};
  cutter = std::async(std::launch::async, [&] { return append_ui_log(counting, "kein Schnitt", wait); });
  // A wait lasts until the test moves the clock: the writer is done without one, or has begun one.
  ASSERT_TRUE(testing::eventually([&] {
    return cutter.wait_for(milliseconds(0)) == std::future_status::ready || counting.sleeps() > 0;
  }));
  ASSERT_EQ(counting.sleeps(), 0) << "waited for the cut lock";
  ASSERT_TRUE(cutter.get().ok());
  const std::string with_entry = grown + "[1788220800.123] kein Schnitt\n";
  EXPECT_EQ(read(kUiLogPath), with_entry);
  EXPECT_EQ(read(kUiLogOlderPath), "the older generation");

  ASSERT_TRUE(holder->try_take_turn());
  blind = std::async(std::launch::async, [&] { return append_ui_log(counting, "trotz beider", wait); });
  // Each wait sleeps once, for the retry, before the time moves by the whole limit.
  for (int sleeps = 1; sleeps <= 2; ++sleeps) {
    ASSERT_TRUE(testing::eventually([&] { return counting.sleeps() == sleeps && clock.waiters() == 1; }));
    EXPECT_EQ(read(kUiLogPath), with_entry);
    clock.advance(wait.limit);
  }
  ASSERT_TRUE(blind.get().ok());
  EXPECT_EQ(read(kUiLogPath), with_entry + "[1788220800.723] trotz beider\n");
  EXPECT_EQ(read(kUiLogOlderPath), "the older generation");
}

}  // namespace
}  // namespace vantoro::desktop
