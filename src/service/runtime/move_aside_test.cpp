#include "service/runtime/move_aside.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/os_error.h"
#include "platform/paths.h"
#include "testing/descriptors.h"
#include "testing/file_text.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

namespace fs = std::filesystem;

class MoveAside : public ::testing::Test {
 protected:
  MoveAside() { fs::create_directories(host_ + "/old.corrupt/inside"); }

  platform::Folder folder() const { return *platform::Folder::open(R"(C:\ProgramData)"); }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(host_)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

  vantoro::testing::TempRoot root_;
  const std::string host_ = root_.drive_c() + "/ProgramData";
};

// Whatever stood at the name goes to NAME.corrupt, and an earlier one there goes first: one set-aside is
// kept.
TEST_F(MoveAside, TakesTheUsualNameAndKeepsOnlyTheLatest) {
  for (const std::string content : {"first", "second"}) {
    std::ofstream(host_ + "/old") << content;
    auto moved = move_aside(folder(), "old");
    ASSERT_TRUE(moved) << moved.message();
    EXPECT_EQ(*moved, "old.corrupt");
    EXPECT_EQ(vantoro::testing::host_file_text(host_ + "/old.corrupt"), content);
  }
  EXPECT_EQ(names(), std::vector<std::string>{"old.corrupt"});

  auto gone = move_aside(folder(), "old");
  ASSERT_FALSE(gone);
  EXPECT_TRUE(platform::is_not_found(gone.error())) << gone.message();
}

// An old set-aside that cannot be removed (here a tree deeper than the descriptors its removal may open, as
// any user can make one) is left as it is, and what stands at the name goes to a fresh name beside it.
TEST_F(MoveAside, AnOldSetAsideThatCannotBeRemovedIsLeftAndAFreshNameTaken) {
  constexpr rlim_t kDescriptors = 64;
  std::string deep = host_ + "/old.corrupt";
  for (rlim_t level = 0; level < 2 * kDescriptors; ++level) deep += "/d";
  fs::create_directories(deep);
  std::ofstream(host_ + "/old") << "planted";

  Result<std::string> moved = make_error("not moved");
  {
    const vantoro::testing::DescriptorLimit limit(kDescriptors);
    ASSERT_TRUE(limit.set());
    moved = move_aside(folder(), "old");
  }

  ASSERT_TRUE(moved) << moved.message();
  EXPECT_TRUE(std::regex_match(*moved, std::regex(R"(old\.corrupt-[0-9a-f]{16})"))) << *moved;
  EXPECT_EQ(vantoro::testing::host_file_text(host_ + "/" + *moved), "planted");
  EXPECT_TRUE(fs::exists(deep));
  EXPECT_EQ(names(), (std::vector<std::string>{"old.corrupt", *moved}));
}

}  // namespace
}  // namespace vantoro::service
