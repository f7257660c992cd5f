// The desktop's stand-in model: reading, a damaged file, minimise requests and changes under the lock.
#include "platform/linux/window_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/files.h"
#include "testing/temp_root.h"

namespace vantoro::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// With no model file in the temporary root, the model reports no windows, no foreground and no
// error text.
TEST(WindowModel, MissingFileIsAnEmptyDesktop) {
  testing::TempRoot root;
  ModelWindowSystem windows;
  EXPECT_THAT(windows.top_level_windows(), IsEmpty());
  EXPECT_EQ(windows.foreground_window(), std::nullopt);
  EXPECT_EQ(windows.last_error(), "");
}

TEST(WindowModel, DamagedFileGivesNoWindowsAndSaysWhy) {
  testing::TempRoot root;
  ASSERT_TRUE(write_window_model({.foreground = 1, .windows = {{.handle = 1, .pid = 5, .title = "A"}}}));
  ModelWindowSystem windows;
  EXPECT_THAT(windows.top_level_windows(), ElementsAre(1u));
  // The same object reports the rewritten file's contents, so the model is read again after the
  // file changes rather than kept from construction.
  ASSERT_TRUE(write_file(window_model_path(), R"({"windows":[{"pid":5}]})"));
  EXPECT_THAT(windows.top_level_windows(), IsEmpty());
  EXPECT_EQ(windows.foreground_window(), std::nullopt);
  // An unreadable model gives process 0, the value the interface uses when no process can be told.
  EXPECT_EQ(windows.window_process(1), 0u);
  EXPECT_THAT(windows.last_error(), HasSubstr("Fenstermodell nicht lesbar"));
  EXPECT_THAT(windows.last_error(), HasSubstr("missing field `handle`"));
  // A minimise request changes nothing in a file that does not read.
  windows.force_minimise(1);
  EXPECT_EQ(*read_file(window_model_path()), R"({"windows":[{"pid":5}]})");
}

TEST(WindowModel, WindowsAndTheirRelations) {
  testing::TempRoot root;
  ASSERT_TRUE(write_window_model(
      {.foreground = 3,
       .windows = {{.handle = 1, .pid = 5, .title = "Frame", .children = {3}},
                   {.handle = 2, .pid = 6, .visible = false, .owner = 1, .cloaked = true},
                   {.handle = 3, .pid = 7, .title = "Child", .iconic = true, .root = 1}}}));
  ModelWindowSystem windows;
  // Window 3 has root 1 and is not listed; only windows 1 and 2 are expected at the top level.
  EXPECT_THAT(windows.top_level_windows(), ElementsAre(1u, 2u));
  EXPECT_EQ(windows.foreground_window(), 3u);
  EXPECT_EQ(windows.root(3), 1u);
  EXPECT_EQ(windows.root(1), 1u);
  EXPECT_EQ(windows.root(9), std::nullopt);
  EXPECT_THAT(windows.children(1), ElementsAre(3u));
  EXPECT_EQ(windows.owner(2), 1u);
  // Window 2 was given no title, and an empty title reads as nothing, not as "".
  EXPECT_EQ(windows.window_title(2), std::nullopt);  // empty
  EXPECT_TRUE(windows.is_cloaked(2));
  EXPECT_FALSE(windows.is_visible(2));
  EXPECT_TRUE(windows.is_iconic(3));
  EXPECT_EQ(windows.window_process(3), 7u);
}

// A forced minimise and two posted minimises are counted separately in the file, and the window
// becomes iconic.
TEST(WindowModel, MinimisingSetsIconicCountsEachRequestAndLeavesNoForeground) {
  testing::TempRoot root;
  ASSERT_TRUE(write_window_model({.foreground = 1, .windows = {{.handle = 1, .pid = 5, .title = "A"}}}));
  ModelWindowSystem windows;
  windows.force_minimise(1);
  windows.post_minimise(1);
  windows.post_minimise(1);
  auto model = read_window_model();
  ASSERT_TRUE(model);
  EXPECT_TRUE(model->windows[0].iconic);
  EXPECT_EQ(model->windows[0].force_minimised, 1u);
  EXPECT_EQ(model->windows[0].minimise_posted, 2u);
  // Minimising the foreground window clears the foreground both in the file and in what the object
  // reports.
  EXPECT_EQ(model->foreground, std::nullopt);
  EXPECT_EQ(windows.foreground_window(), std::nullopt);
}

// Eight threads, each with its own ModelWindowSystem, post five minimises apiece. The expected
// count of 40 shows no read-modify-write of the file lost an update.
TEST(WindowModel, ChangesFromManyWritersAreAllKept) {
  testing::TempRoot root;
  ASSERT_TRUE(write_window_model({.windows = {{.handle = 1}}}));
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([] {
      ModelWindowSystem windows;
      for (int n = 0; n < 5; ++n) windows.post_minimise(1);
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(read_window_model()->windows[0].minimise_posted, 40u);
}

}  // namespace
}  // namespace vantoro::platform
