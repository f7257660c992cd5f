#include <iostream>

#include "bridge/exchange.h"
#include "bridge/host_loop.h"
#include "bridge/service_pipe.h"
#include "bridge/std_streams.h"
#include "shared/text/unicode.h"

// Started by a browser as its native-messaging host; every argument the browser passes is ignored.
// Interim: the service's reply line is passed on trimmed; decoding and writing it anew follows with the
// shared reply reader.
int main() {
  using namespace vantoro::bridge;
  prepare_std_streams();
  StdInput input;
  StdOutput output;
  ServicePipe pipe;
  const ExchangeSettings settings;
  return bridge_main(
      input, output,
      [&]() -> vantoro::Result<std::string> {
        auto line = fetch_reply_line(pipe, vantoro::platform::system_clock(), settings, "\"GetWebRules\"\n");
        if (!line.ok()) return "{\"Error\":\"" + line.message() + "\"}";
        return std::string(vantoro::text::trim_white_space(*line));
      },
      std::cerr);
}
