// Sends one request line to the service's pipe and prints the reply line.
//
//   vantoro-send                 sends "Ping"
//   vantoro-send '<json>'        sends that request, for example '{"SetAutostart":{"enabled":true}}'
//
// The pipe is found under VANTORO_SYSTEM_ROOT like the service's. Exit code 0 when a reply came, 1 otherwise
// (the service gives no reply to a request it cannot read).
#include <cstdio>
#include <string>

#include "platform/pipe.h"
#include "shared/records/pipe_name.h"

namespace {

constexpr const char* kDefaultRequest = "\"Ping\"";
constexpr std::size_t kMaxReply = std::size_t{1} << 20;

}  // namespace

int main(int argc, char** argv) {
  const std::string request = argc > 1 ? argv[1] : kDefaultRequest;
  auto connection = vantoro::platform::connect_pipe(vantoro::records::kServicePipeName);
  if (!connection) {
    std::fprintf(stderr, "Service nicht erreichbar: %s\n", connection.message().c_str());
    return 1;
  }
  if (auto written = connection->write_all(request + "\n"); !written) {
    std::fprintf(stderr, "Anfrage nicht gesendet: %s\n", written.message().c_str());
    return 1;
  }
  auto reply = connection->read_line(kMaxReply);
  if (!reply || reply->empty()) {
    std::fprintf(stderr, "Keine Antwort vom Service.\n");
    return 1;
  }
  std::fwrite(reply->data(), 1, reply->size(), stdout);
  return 0;
}
