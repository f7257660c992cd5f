#pragma once

#include <string>
#include <string_view>

#include "bridge/exchange.h"
#include "bridge/reply.h"
#include "platform/clock.h"
#include "shared/result.h"

namespace vantoro::bridge {

// The request the bridge sends for every message: GetWebRules as its bare name.
std::string encode_request();

// The compact JSON text of RESPONSE for the browser. Cannot fail with these records; a failure would be an
// invariant break of the host loop.
Result<std::string> encode_response(const Reply& response);

// Reads one trimmed reply text of the service, or gives the reader's message.
Result<Reply> decode_response(std::string_view reply);

// The response for one reply line as it came from the pipe: trimmed of Unicode white space at both ends and
// decoded; a line that does not decode becomes an Error with the reader's message.
Reply response_for_line(std::string_view line);

// One exchange with the service: always a response, failures included as Error.
Reply query_service(PipeOpener& pipe, platform::Clock& clock, const ExchangeSettings& settings);

}  // namespace vantoro::bridge
