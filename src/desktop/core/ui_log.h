#pragma once

#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "shared/records/shared_names.h"
#include "shared/result.h"

// The front end's own log, one entry per call: "[<Unix seconds with three decimals>] <message>\n". The file
// is rotated once it has grown beyond the limit, keeping one older generation (ui.log.1). The service makes
// both files writable for users, since the folder is its own.
namespace vantoro::desktop {

using records::kUiLogFolder;
using records::kUiLogOlderPath;
using records::kUiLogPath;
inline constexpr std::uint64_t kUiLogLimitBytes = 5'242'880;

// Appends MESSAGE (unchanged, line breaks included) with the wall time of CLOCK. Fails with
// "Log open failed: <system text>" or "Log write failed: <system text>". Writers of every process take turns
// at the file, so two writers over the limit rotate once, not twice.
Status append_ui_log(platform::Clock& clock, std::string_view message);

}  // namespace vantoro::desktop
