/*
 * Runs the bridge's loop of one reply per message. Each complete frame from INPUT asks REPLY once
 * for its text. That text must encode and fit a frame before write_frame sends it. The loop stops
 * at the end of input, at a failed write or at a broken reply.
 */
#include "bridge/host_loop.h"

#include "bridge/frame.h"

namespace vantoro::bridge {

int bridge_main(ByteInput& input, ByteOutput& output, const ReplyText& reply, std::ostream& diagnostics) {
  while (read_message(input) == Incoming::message) {
    auto text = reply();
    if (!text.ok()) {
      diagnostics << "vantoro-bridge: reply could not be encoded: " << text.message() << '\n';
      return kExitInvariantBroken;
    }
    // The size is checked before anything is written, so an oversized reply puts no bytes on the
    // output.
    if (!fits_in_frame(text->size())) {
      diagnostics << "vantoro-bridge: reply of " << text->size()
                  << " bytes does not fit in a native message\n";
      return kExitInvariantBroken;
    }
    if (!write_frame(output, *text)) return kExitDone;
  }
  return kExitDone;
}

}  // namespace vantoro::bridge
