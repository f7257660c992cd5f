// Sends one request line to the service's pipe and prints the reply line.
//
//   vantoro-send                          sends "Ping"
//   vantoro-send '<json>'                 sends that request, for example '{"SetAutostart":{"enabled":true}}'
//   vantoro-send --timeout N ['<json>']   gives up after N seconds (30 by default)
//
// The pipe is found under VANTORO_SYSTEM_ROOT like the service's. Exit code 0 when a reply came, 1 otherwise
// (the service gives no reply to a request it cannot read).
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pipe.h"
#include "shared/records/shared_names.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDefaultRequest = "\"Ping\"";
constexpr std::size_t kMaxReply = std::size_t{1} << 20;
constexpr std::uint32_t kDefaultTimeoutSeconds = 30;
constexpr std::string_view kTimeoutFlag = "--timeout";

struct Arguments {
  std::string request = kDefaultRequest;
  std::uint32_t timeout_seconds = kDefaultTimeoutSeconds;
};

std::optional<std::uint32_t> parse_seconds(std::string_view text) {
  std::uint32_t seconds = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || seconds == 0)
    return std::nullopt;
  return seconds;
}

std::optional<Arguments> parse(int argc, char** argv) {
  Arguments args;
  int i = 1;
  if (i < argc && argv[i] == kTimeoutFlag) {
    if (i + 1 >= argc) return std::nullopt;
    auto seconds = parse_seconds(argv[i + 1]);
    if (!seconds) return std::nullopt;
    args.timeout_seconds = *seconds;
    i += 2;
  }
  if (i < argc) args.request = argv[i++];
  if (i < argc) return std::nullopt;
  return args;
}

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = parse(argc, argv);
  if (!args) {
    std::fprintf(stderr, "Aufruf: vantoro-send [--timeout <Sekunden>] ['<Anfrage>']\n");
    return 1;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(args->timeout_seconds);
  const auto timed_out = [&] {
    if (Clock::now() < deadline) return false;
    std::fprintf(stderr, "Keine Antwort vom Service innerhalb von %u s.\n", args->timeout_seconds);
    return true;
  };
  auto connection = vantoro::platform::connect_pipe(vantoro::records::kServicePipeName);
  if (!connection) {
    std::fprintf(stderr, "Service nicht erreichbar: %s\n", connection.message().c_str());
    return 1;
  }
  if (auto written = connection->write_all(args->request + "\n", left_until(deadline)); !written) {
    if (!timed_out()) std::fprintf(stderr, "Anfrage nicht gesendet: %s\n", written.message().c_str());
    return 1;
  }
  auto reply = connection->read_line(kMaxReply, left_until(deadline));
  if (!reply || reply->empty()) {
    if (!timed_out()) std::fprintf(stderr, "Keine Antwort vom Service.\n");
    return 1;
  }
  std::fwrite(reply->data(), 1, reply->size(), stdout);
  return 0;
}
