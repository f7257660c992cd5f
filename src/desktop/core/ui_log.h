#pragma once

#include <chrono>
#include <cstdint>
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

// How long a writer tries for its turn at the log. Every user may open the file and hold the turn for ever,
// and a writer may be the main thread, so the wait is short; a writer without the turn still appends its
// entry, only the rotation waits for a later one.
struct UiLogWait {
  std::chrono::milliseconds limit{300};
  std::chrono::milliseconds retry{10};
};

// Appends MESSAGE (unchanged, line breaks included) with the wall time of CLOCK, on whose time the turn is
// waited for. Fails with "Log open failed: <system text>" or "Log write failed: <system text>". Writers take
// turns at rotating, so two writers over the limit rotate once, not twice.
Status append_ui_log(platform::Clock& clock, std::string_view message, UiLogWait wait = {});

}  // namespace vantoro::desktop
