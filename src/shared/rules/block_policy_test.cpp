/*
 * Checks should_block_process against a table of modes, lists and program names. Also checks that
 * each of the 27 protected names escapes both a blocklist naming it and an empty allowlist, while
 * a name one byte shorter or longer is not protected.
 */
#include "shared/rules/block_policy.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vantoro::rules {
namespace {

TEST(BlockPolicy, JudgesModeListAndCase) {
  struct Case {
    std::string mode;
    std::vector<std::string> list;
    std::string exe;
    bool blocked;
  };
  // The rows show that mode, list entries and names are compared byte for byte: "Blocklist", a
  // trailing space or an empty mode all act as an allowlist, and "Chrome.exe" matches neither the
  // listed "chrome.exe" nor a protected name.
  const Case cases[] = {
      {"blocklist", {"explorer.exe"}, "explorer.exe", false},
      {"allowlist", {}, "chrome.exe", true},
      {"blocklist", {}, "chrome.exe", false},
      {"blocklist", {"chrome.exe"}, "chrome.exe", true},
      {"allowlist", {"chrome.exe"}, "chrome.exe", false},
      {"blocklist", {"chrome.exe"}, "Chrome.exe", false},
      {"allowlist", {"chrome.exe"}, "Chrome.exe", true},
      {"Blocklist", {"chrome.exe"}, "chrome.exe", false},
      {"Blocklist", {"chrome.exe"}, "word.exe", true},
      {"", {"chrome.exe"}, "word.exe", true},
      {"blocklist ", {"chrome.exe"}, "chrome.exe", false},
      {"blocklist", {" chrome.exe"}, "chrome.exe", false},
      {"blocklist", {"chrome"}, "chrome.exe", false},
      {"allowlist", {"chrome.exe"}, "dwm", true},
      {"allowlist", {}, "vantoro.exe", false},
      {"allowlist", {}, "VANTORO.EXE", true},
      {"allowlist", {}, "", true},
      {"blocklist", {""}, "", true},
      {"allowlist", {}, "systemsettingsadminflows.exe", false},
      {"allowlist", {}, "systemsettingsadminflows.exe.exe", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(should_block_process(c.mode, c.list, c.exe), c.blocked)
        << c.mode << " / " << c.exe << " / " << c.list.size() << " entries";
  }
}

TEST(BlockPolicy, NeverBlocksAnyProtectedProgram) {
  const std::set<std::string_view> distinct(kProtectedExecutables.begin(), kProtectedExecutables.end());
  // The count of distinct names must equal the array's 27 entries, so a duplicate entry in the
  // array fails here.
  EXPECT_EQ(distinct.size(), 27u);
  for (auto name : kProtectedExecutables) {
    const std::vector<std::string> listed = {std::string(name)};
    EXPECT_FALSE(should_block_process("blocklist", listed, name)) << name;
    EXPECT_FALSE(should_block_process("allowlist", {}, name)) << name;
    // One byte off is no longer protected.
    std::string shorter(name.substr(0, name.size() - 1));
    EXPECT_FALSE(is_protected_executable(shorter)) << shorter;
    EXPECT_FALSE(is_protected_executable(std::string(name) + "x")) << name;
  }
}

}  // namespace
}  // namespace vantoro::rules
