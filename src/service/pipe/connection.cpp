/*
 * Handles one pipe client's request line. It works out which kind of peer sent it, parses the line
 * as an IpcCommand and passes it to handle_command with the shared state held in
 * ConnectionContext. The JSON reply, followed by a line feed, is written back and the connection
 * is closed. classify_peer uses KnownBridges as a cache, so a process once verified as the bridge
 * skips verify_pipe_peer on its later connections.
 */
#include "service/pipe/connection.h"

#include "service/pipe/dispatcher.h"
#include "shared/text/unicode.h"
#include "shared/text/utf8.h"

namespace vantoro::service {

PipePeer classify_peer(const platform::PipeConnection& connection, const ConnectionContext& context,
                       KnownBridges& bridges) {
  const std::uint32_t pid = connection.peer_process_id();
  // With no process id there is nothing to check, and the peer is returned default-constructed.
  if (pid == 0) return {};
  auto sid = connection.peer_user_sid();
  SystemProcessQueries processes(context.service_dir, pid, connection.peer_image_path(),
                                 sid ? std::optional<std::string>(std::move(*sid)) : std::nullopt);
  // The image is read already: only the bridge's starter costs more looks, once per process.
  if (!processes.image_is(pid, kBridgeExe)) return verify_pipe_peer(pid, processes);
  // The process, with its instance, is read before the check, so the check can later be tied to
  // this same process.
  const platform::PeerProcess process = connection.peer_process();
  if (auto browser = bridges.browser_of(process)) return {PipePeer::Bridge{std::move(*browser)}};
  PipePeer peer = verify_pipe_peer(pid, processes);
  // Kept only when the process that was looked at by its id still runs as the one the connection holds.
  if (const auto* bridge = std::get_if<PipePeer::Bridge>(&peer.kind);
      bridge && connection.peer_process() == process)
    bridges.remember(process, bridge->browser);
  return peer;
}

std::optional<records::IpcCommand> read_request(std::string_view line) {
  // An empty line or one that is not UTF-8 is dropped before parsing. Trimming then removes the
  // line feed and any surrounding white space.
  if (line.empty() || !text::is_valid_utf8(line)) return std::nullopt;
  auto command = json::from_text<records::IpcCommand>(text::trim_white_space(line));
  if (!command.ok()) return std::nullopt;
  return std::move(*command);
}

std::string answer_command(records::IpcCommand command, const PipePeer& peer,
                           const ConnectionContext& context) {
  const records::IpcResponse reply = handle_command(std::move(command), peer, context.session,
                                                    context.telemetry, context.ledger, context.backend);
  return json::to_string(reply) + "\n";
}

void send_reply(platform::PipeConnection connection, std::string_view reply,
                const ConnectionContext& context) {
  (void)connection.write_all(reply, context.pipe.request_limit);
  // Disconnect follows whether or not the write succeeded.
  connection.disconnect();
}

std::optional<std::string> answer_request_line(std::string_view line, const ConnectionContext& context,
                                               const std::function<PipePeer()>& classify) {
  auto command = json::from_text<records::IpcCommand>(line);
  if (!command.ok()) return std::nullopt;
  return answer_command(std::move(*command), classify(), context);
}

}  // namespace vantoro::service
