#include <iostream>

#include "bridge/host_loop.h"
#include "bridge/std_streams.h"

// Started by a browser as its native-messaging host; every argument the browser passes is ignored.
int main() {
  using namespace vantoro::bridge;
  prepare_std_streams();
  StdInput input;
  StdOutput output;
  return bridge_main(
      input, output, [] { return vantoro::Result<std::string>(std::string("\"Pong\"")); }, std::cerr);
}
