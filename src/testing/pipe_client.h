#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/pipe.h"
#include "testing/eventually.h"

namespace vantoro::testing {

// A connection to the pipe PIPE_NAME, asked for again while no server takes it (not there yet, or busy), up
// to LIMIT of real time; none when it never got one.
std::optional<platform::PipeConnection> connect_eventually(std::string_view pipe_name,
                                                           std::chrono::milliseconds limit = kRealLimit);

}  // namespace vantoro::testing
