#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "shared/result.h"
#include "testing/eventually.h"

namespace vantoro::testing {

// openbox as the window manager of a test display, started so that it manages every window mapped there.
// openbox names itself on the root window (_NET_SUPPORTING_WM_CHECK) as soon as it has taken the root over,
// well before it has started: a window mapped in between may stay unmapped for good, its map request waiting
// in openbox's own event queue for a later event. So openbox runs a command once it has started, which marks
// the root window, and it counts as started once the mark is there.
//
// Starts OPENBOX (found through PATH when it has no "/") on the X display DISPLAY (":217") and waits up to
// LIMIT until it has started. Its process id, a child of this process for the caller to end; or why it did
// not start, with what openbox wrote (it says why on its standard output).
Result<pid_t> start_window_manager(const std::string& openbox, const std::string& display,
                                   std::chrono::milliseconds limit = kRealLimit);

}  // namespace vantoro::testing
