#include <gtest/gtest.h>
#include <sys/mount.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "testing/temp_root.h"

namespace vantoro::platform {
namespace {

// A disk of 16 KiB of its own at C:\full, unmounted before the root goes.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(create_directories(R"(C:\full)"));
    if (::mount("tmpfs", host_.c_str(), "tmpfs", 0, "size=16k") != 0)
      GTEST_SKIP() << "mounting a file system needs root";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(host_.c_str(), MNT_DETACH);
  }

  testing::TempRoot root_;
  const std::string host_ = root_.drive_c() + "/full";
  bool mounted_ = false;
};

// A replace that the disk has no room for fails, and takes back the temporary file it made: a failed
// replace never keeps holding the last free space, however often it is tried.
TEST_F(FullDisk, AReplaceThatDoesNotFitLeavesNoTemporaryFile) {
  const std::string file = R"(C:\full\settings.json)";
  for (std::string_view tmp : {R"(C:\full\settings.json.tmp)", R"(C:\full\settings.json.4711-1.tmp)"}) {
    SCOPED_TRACE(tmp);
    Status replaced = write_file_replacing(file, std::string(64 * 1024, 'x'), tmp);
    ASSERT_FALSE(replaced);
    EXPECT_NE(replaced.message().find("No space left on device"), std::string::npos) << replaced.message();
    EXPECT_EQ(*list_directory(R"(C:\full)"), std::vector<std::string>{});
  }
  // The space is free again: what fits is written.
  ASSERT_TRUE(write_file_atomic(file, std::string(12 * 1024, 'y')));
  EXPECT_EQ(read_file(file)->size(), 12u * 1024);
  EXPECT_EQ(*list_directory(R"(C:\full)"), std::vector<std::string>{"settings.json"});
}

}  // namespace
}  // namespace vantoro::platform
