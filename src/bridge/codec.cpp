/*
 * Carries one browser message to the service and the service's reply back as a Reply record.
 * encode_request builds the only request the bridge sends, fetch_reply_line sends it over the pipe
 * and returns the reply line, response_for_line trims and decodes that line, and encode_response
 * writes the record again as compact JSON for the browser. Each failure along the way becomes an
 * Error reply, so query_service always returns something to send.
 */
#include "bridge/codec.h"

#include "bridge/number_layout.h"
#include "shared/records/ipc_command.h"
#include "shared/records/reply_message.h"
#include "shared/text/unicode.h"

namespace vantoro::bridge {

std::string encode_request() { return json::to_string(records::IpcCommand{records::command::GetWebRules{}}); }

Result<std::string> encode_response(const Reply& response) {
  // The JSON text is then passed through with_signed_exponents; codec_test expects 1e16 to reach
  // the browser as 1e+16.
  return with_signed_exponents(json::to_string(response));
}

Result<Reply> decode_response(std::string_view reply) {
  auto decoded = json::from_text<Reply>(reply);
  // The reader's message is reworded before it is returned. In codec_test a bare variant name that
  // needs content, such as "Success", gets no position, and floats in messages appear in reply
  // layout, so 1e2 is reported as `100.0`.
  if (!decoded.ok())
    return make_error(with_reply_float_layout(records::without_bare_form_position(decoded.message())));
  return decoded;
}

Reply response_for_line(std::string_view line) {
  auto decoded = decode_response(text::trim_white_space(line));
  if (!decoded.ok()) return error_reply(decoded.message());
  return std::move(decoded).value();
}

Reply query_service(PipeOpener& pipe, platform::Clock& clock, const ExchangeSettings& settings) {
  // The request goes out as one line ended by "\n". If the exchange fails, its message becomes the
  // Error that the browser receives, such as the "Service blockiert: ..." text in bridge_itest.
  auto line = fetch_reply_line(pipe, clock, settings, encode_request() + "\n");
  if (!line.ok()) return error_reply(line.message());
  return response_for_line(*line);
}

}  // namespace vantoro::bridge
