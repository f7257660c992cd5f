#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/core/pipe_records.h"
#include "platform/clock.h"
#include "shared/records/ipc_command.h"
#include "shared/records/shared_names.h"
#include "shared/result.h"

// The one way to the service: one request, one reply, one connection, closed before the call returns. The
// client keeps no state, so any number of threads exchange at once, each on its own connection.
namespace vantoro::desktop {

using records::kServicePipeName;

// ERROR_PIPE_BUSY: every instance of the pipe is taken; the only open error that is tried again.
inline constexpr std::uint32_t kErrorPipeBusy = 231;

// One open connection to the pipe; closed when it is destroyed.
class PipeConnection {
 public:
  virtual ~PipeConnection() = default;
  virtual Status write_all(std::string_view bytes) = 0;
  // Up to and including the first "\n", or to the end of the stream when none comes; no length limit and no
  // time-out. Bytes after the line end are never read.
  virtual Result<std::string> read_line() = 0;
};

// Opens the service's pipe. Errors are the system's "<message> (os error N)", so a busy pipe is told by its
// code.
class PipeOpener {
 public:
  virtual ~PipeOpener() = default;
  virtual Result<std::unique_ptr<PipeConnection>> open() = 0;
};

struct PipeClientSettings {
  int open_attempts = 20;                    // while the pipe is busy
  std::chrono::milliseconds busy_pause{25};  // after every busy attempt, the last one included
};

struct PipeClient {
  PipeOpener& opener;
  platform::Clock& clock;  // the busy pauses
  PipeClientSettings settings{};
};

// The texts a failed exchange gives.
inline constexpr std::string_view kUnreachablePrefix =
    "Background-Service nicht erreichbar. Läuft vantoro-service.exe? Fehler: ";
inline constexpr std::string_view kBusyPrefix =
    "Background-Service antwortet nicht (Pipe dauerhaft belegt). Fehler: ";
inline constexpr std::string_view kNoAnswer =
    "Der Background-Service kennt diesen Befehl nicht (veraltete Version?)";
inline constexpr std::string_view kUnexpectedReply = "Unerwartete Antwort vom Service";

// Sends REQUEST as one line and reads one reply line, trimmed of Unicode white space and parsed. Fails with
// the texts above, the system's text for a failed write or read, "stream did not contain valid UTF-8", or the
// reader's message for a reply that does not read.
Result<Reply> pipe_round_trip(const PipeClient& client, const records::IpcCommand& request);

// The message of a Success reply; an Error reply's message as the error; any other reply
// "Unerwartete Antwort vom Service".
Result<std::string> send_expect_success(const PipeClient& client, const records::IpcCommand& request);

// The payload of the SessionStatus reply to GetSessionStatus; Error and other replies as above.
Result<records::response::SessionStatus> request_session_status(const PipeClient& client);

// Whether the pipe opens, in one attempt, a busy pipe included as false. Nothing is sent.
bool probe_service_pipe(PipeOpener& opener);

}  // namespace vantoro::desktop
