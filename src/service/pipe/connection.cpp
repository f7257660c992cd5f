#include "service/pipe/connection.h"

#include "service/pipe/dispatcher.h"
#include "shared/text/unicode.h"
#include "shared/text/utf8.h"

namespace vantoro::service {

void serve_connection(platform::PipeConnection connection, const ConnectionContext& context) {
  // A line over the limit, a silent client, a read error or bytes that are not UTF-8 all end
  // the exchange the same way: no reply, no log line.
  auto line = connection.read_line(context.pipe.max_request_bytes, context.pipe.request_idle_timeout);
  if (!line.ok() || line->empty() || !text::is_valid_utf8(*line)) {
    connection.disconnect();
    return;
  }
  const std::uint32_t client_pid = connection.peer_process_id();
  auto classify = [&] {
    SystemProcessQueries processes(context.service_dir);
    return verify_pipe_peer(client_pid == 0 ? std::nullopt : std::optional<std::uint32_t>(client_pid),
                            processes);
  };
  if (auto reply = answer_request_line(text::trim_white_space(*line), context, classify)) {
    (void)connection.write_all(*reply);
  }
  connection.disconnect();
}

std::optional<std::string> answer_request_line(std::string_view line, const ConnectionContext& context,
                                               const std::function<PipePeer()>& classify) {
  auto command = json::from_text<records::IpcCommand>(line);
  if (!command.ok()) return std::nullopt;
  const PipePeer peer = classify();
  const records::IpcResponse reply = handle_command(std::move(*command), peer, context.session,
                                                    context.telemetry, context.ledger, context.backend);
  return json::to_string(reply) + "\n";
}

}  // namespace vantoro::service
