#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/clock.h"
#include "shared/records/shared_names.h"
#include "shared/result.h"

// The front end's own log, one entry per call: "[<Unix seconds with three decimals>] <message>\n". The file
// is rotated once it has grown beyond the limit, keeping one older generation (ui.log.1) of at most the
// limit. The service makes both files writable for users, since the folder is its own.
namespace vantoro::desktop {

using records::kUiLogFolder;
using records::kUiLogOlderPath;
using records::kUiLogPath;
inline constexpr std::uint64_t kUiLogLimitBytes = 5'242'880;

// How long a writer tries for its turn at the log, and then for the cut lock: the cutter around its cut, a
// writer without the turn around its append. Every user may open the file and hold either lock for ever, and
// a writer may be the main thread, so each wait is short; a writer without the turn or the cut lock still
// appends its entry, only the rotation waits for a later one. A call waits at most twice the limit, for the
// turn and then for the cut lock; the second wait is long only while someone keeps the cut lock, which
// writers hold for a moment only. A cutter that finds it held before it copies neither copies nor waits.
struct UiLogWait {
  std::chrono::milliseconds limit{300};
  std::chrono::milliseconds retry{10};
};

// Appends MESSAGE (unchanged, line breaks included) with the wall time of CLOCK, on whose time the locks are
// waited for. Fails with "Log open failed: <system text>" or "Log write failed: <system text>". Writers take
// turns at rotating, so two writers over the limit rotate once, not twice.
Status append_ui_log(platform::Clock& clock, std::string_view message, UiLogWait wait = {});

// append_ui_log with AT_CUT called by a rotation right before it cuts ui.log, holding the turn and the cut
// lock, after comparing the size with the copy's: a test holds a writer there.
Status append_ui_log(platform::Clock& clock, std::string_view message, UiLogWait wait,
                     const std::function<void()>& at_cut);

}  // namespace vantoro::desktop
