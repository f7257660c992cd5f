#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantoro::testing {

// openbox as the window manager of a test display, and when it manages the windows mapped there. openbox
// names itself on the root window (_NET_SUPPORTING_WM_CHECK) as soon as it has taken the root over, well
// before it has started: a window mapped in between may stay unmapped for good, its map request waiting in
// openbox's own event queue for a later event. So openbox runs a command once it has started, which marks the
// root window.

// The command line that starts openbox (the program at OPENBOX) so.
std::vector<std::string> window_manager_command(const std::string& openbox);
// xprop's arguments that read the mark on the root window, and whether xprop's OUTPUT shows it.
std::vector<std::string> window_manager_ready_query();
bool window_manager_ready(std::string_view xprop_output);

}  // namespace vantoro::testing
