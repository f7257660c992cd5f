#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "bridge/byte_stream.h"
#include "shared/result.h"

namespace vantoro::bridge {

inline constexpr int kExitDone = 0;
inline constexpr int kExitInvariantBroken = 101;

// Gives the reply text for one message; an error only when the reply could not be encoded.
using ReplyText = std::function<Result<std::string>()>;

// Answers every complete incoming message with one reply until the input ends or the output fails
// (kExitDone), or until a reply cannot be encoded (kExitInvariantBroken, with a line on DIAGNOSTICS).
int bridge_main(ByteInput& input, ByteOutput& output, const ReplyText& reply, std::ostream& diagnostics);

}  // namespace vantoro::bridge
