#include "shared/rules/block_policy.h"

#include <algorithm>
#include <cstddef>

namespace vantoro::rules {
namespace {

constexpr std::string_view kBlocklistMode = "blocklist";

constexpr std::size_t longest_protected_name() {
  std::size_t longest = 0;
  for (auto name : kProtectedExecutables) longest = std::max(longest, name.size());
  return longest;
}

constexpr std::size_t kLongest = longest_protected_name();

// The protected names grouped by length, so that a name is compared only with those of its own length
// and a length without any protected name is settled by one look-up.
struct ByLength {
  std::array<std::string_view, kProtectedExecutables.size()> names{};
  std::array<std::size_t, kLongest + 2> first{};  // names[first[n], first[n + 1]) have length n
};

constexpr ByLength group_by_length() {
  ByLength table;
  std::size_t next = 0;
  for (std::size_t length = 0; length <= kLongest; ++length) {
    table.first[length] = next;
    for (auto name : kProtectedExecutables) {
      if (name.size() == length) table.names[next++] = name;
    }
  }
  table.first[kLongest + 1] = next;
  return table;
}

constexpr ByLength kByLength = group_by_length();

}  // namespace

bool is_protected_executable(std::string_view exe) {
  if (exe.size() > kLongest) return false;
  const std::size_t begin = kByLength.first[exe.size()];
  const std::size_t end = kByLength.first[exe.size() + 1];
  for (std::size_t i = begin; i < end; ++i) {
    if (kByLength.names[i] == exe) return true;
  }
  return false;
}

bool should_block_process(std::string_view mode, std::span<const std::string> app_list,
                          std::string_view exe) {
  if (is_protected_executable(exe)) return false;
  const bool listed =
      std::any_of(app_list.begin(), app_list.end(), [exe](const std::string& app) { return app == exe; });
  return mode == kBlocklistMode ? listed : !listed;
}

}  // namespace vantoro::rules
