#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "shared/result.h"

namespace vantoro::bridge {

// One connection to the service's pipe, as the exchange uses it.
class PipeConnection {
 public:
  virtual ~PipeConnection() = default;
  // Writes some of BYTES; returns how many were taken (0 when the pipe takes no more).
  virtual Result<std::size_t> write(std::string_view bytes) = 0;
  // Reads up to into.size() bytes; 0 means the service has closed its end (a broken pipe counts as that too).
  virtual Result<std::size_t> read(std::span<char> into) = 0;
};

class PipeOpener {
 public:
  virtual ~PipeOpener() = default;
  virtual Result<std::unique_ptr<PipeConnection>> open() = 0;
};

struct ExchangeSettings {
  int open_attempts = 12;
  std::chrono::milliseconds open_pause{50};  // after each failed attempt but the last
  std::size_t read_buffer_bytes = 8192;      // the reply line itself has no length limit
};

// Opens the pipe (with the retries of SETTINGS), sends REQUEST_LINE and reads one reply line, which ends at
// the first "\n" or where the service closes its end. Gives the line, still with its line end, or the error
// text of the failure: "Service blockiert: …" when the pipe could not be opened. The connection is closed
// before returning.
Result<std::string> fetch_reply_line(PipeOpener& pipe, platform::Clock& clock,
                                     const ExchangeSettings& settings, std::string_view request_line);

}  // namespace vantoro::bridge
