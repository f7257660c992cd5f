#include "testing/window_manager.h"

namespace vantoro::testing {
namespace {

constexpr std::string_view kMark = "VANTORO_WINDOW_MANAGER_STARTED";

}  // namespace

std::vector<std::string> window_manager_command(const std::string& openbox) {
  const std::string mark(kMark);
  return {openbox, "--startup", "/usr/bin/xprop -root -f " + mark + " 8s -set " + mark + " 1"};
}

std::vector<std::string> window_manager_ready_query() { return {"-root", std::string(kMark)}; }

bool window_manager_ready(std::string_view xprop_output) {
  return xprop_output.starts_with(std::string(kMark) + "(STRING) = ");
}

}  // namespace vantoro::testing
