#pragma once

#include <string>
#include <string_view>

namespace vantoro::testing {

// Copies the program at HOST_SOURCE to the Windows path WIN_TARGET (creating its folders), executable, and
// puts it in place by a rename, replacing what was there. A copy, not a link: the system names a process by
// the file it runs, and a link resolves to its target. Returns WIN_TARGET.
std::string install_program(const std::string& host_source, std::string_view win_target);

}  // namespace vantoro::testing
