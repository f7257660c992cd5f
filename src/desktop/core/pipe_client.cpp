/*
 * Carries each exchange with the service. It opens the pipe, retrying only while it is busy and
 * pausing after each busy attempt. It writes the request as one JSON line, reads one reply line,
 * and checks that line is UTF-8 before trimming and parsing it. The two wrappers narrow the parsed
 * reply to the one variant they accept. The connection is held in a unique_ptr local to
 * pipe_round_trip, so it closes when that call returns on every path.
 */
#include "desktop/core/pipe_client.h"

#include "platform/win_error.h"
#include "shared/text/unicode.h"
#include "shared/text/utf8.h"

namespace vantoro::desktop {
namespace {

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

Error prefixed(std::string_view prefix, const Error& error) {
  return make_error(std::string(prefix) + error.message);
}

bool is_busy(const Error& error) { return platform::error_code(error) == kErrorPipeBusy; }

Result<std::unique_ptr<PipeConnection>> open_pipe(const PipeClient& client) {
  // With 20 attempts allowed, a pipe that stays busy gets 20 opens and 20 pauses. Any non-busy
  // error returns at once, without a pause, as "not reachable".
  for (int attempt = 1;; ++attempt) {
    auto connection = client.opener.open();
    if (connection.ok()) return connection;
    if (!is_busy(connection.error())) return prefixed(kUnreachablePrefix, connection.error());
    client.clock.sleep_for(client.settings.busy_pause);
    // The pause comes before the limit check, so the last busy attempt pauses too before the call
    // gives up.
    if (attempt >= client.settings.open_attempts) return prefixed(kBusyPrefix, connection.error());
  }
}

Result<Reply> exchange(PipeConnection& connection, const records::IpcCommand& request) {
  if (auto sent = connection.write_all(json::to_string(request) + "\n"); !sent) return sent.error();
  auto line = connection.read_line();
  if (!line.ok()) return line.error();
  // Checked before the text is trimmed or parsed, so invalid bytes give this fixed message rather
  // than a parser error.
  if (!text::is_valid_utf8(*line)) return make_error(std::string(kNotUtf8));
  const std::string_view trimmed = text::trim_white_space(*line);
  // An empty read or a line of only white space both count as the service not knowing the command.
  if (trimmed.empty()) return make_error(std::string(kNoAnswer));
  return parse_reply(trimmed);
}

Error unexpected() { return make_error(std::string(kUnexpectedReply)); }

}  // namespace

Result<Reply> pipe_round_trip(const PipeClient& client, const records::IpcCommand& request) {
  auto connection = open_pipe(client);
  if (!connection.ok()) return connection.error();
  return exchange(**connection, request);
}

Result<std::string> send_expect_success(const PipeClient& client, const records::IpcCommand& request) {
  auto reply = pipe_round_trip(client, request);
  if (!reply.ok()) return reply.error();
  if (auto* success = std::get_if<response::Success>(&*reply)) return std::move(success->value);
  if (auto* error = std::get_if<response::Error>(&*reply)) return make_error(std::move(error->value));
  return unexpected();
}

Result<records::response::SessionStatus> request_session_status(const PipeClient& client) {
  // A function-local static, built once on the first call and reused by every later one.
  static const records::IpcCommand kGetSessionStatus = records::command::GetSessionStatus{};
  auto reply = pipe_round_trip(client, kGetSessionStatus);
  if (!reply.ok()) return reply.error();
  if (auto* status = std::get_if<response::SessionStatus>(&*reply)) return *status;
  if (auto* error = std::get_if<response::Error>(&*reply)) return make_error(std::move(error->value));
  return unexpected();
}

bool probe_service_pipe(PipeOpener& opener) { return opener.open().ok(); }

}  // namespace vantoro::desktop
