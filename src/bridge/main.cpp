#include <exception>
#include <iostream>

#include "bridge/codec.h"
#include "bridge/host_loop.h"
#include "bridge/service_pipe.h"
#include "bridge/std_streams.h"

// Started by a browser as its native-messaging host; every argument the browser passes is ignored.
int main() {
  using namespace vantoro::bridge;
  prepare_std_streams();
  try {
    StdInput input;
    StdOutput output;
    ServicePipe pipe;
    const ExchangeSettings settings;
    return bridge_main(
        input, output,
        [&] { return encode_response(query_service(pipe, vantoro::platform::system_clock(), settings)); },
        std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "vantoro-bridge: " << e.what() << '\n';
    return kExitInvariantBroken;
  }
}
