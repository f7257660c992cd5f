#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "service/runtime/processes.h"

namespace vantoro::service {

// The kind of process at the client end of one pipe connection.
struct PipePeer {
  // vantoro.exe from the service's own folder; SID of its token's user when it could be read.
  struct App {
    std::optional<std::string> sid;
    bool operator==(const App&) const = default;
  };
  // vantoro-bridge.exe from the service's own folder, started by a browser (lower-case exe name).
  struct Bridge {
    std::string browser;
    bool operator==(const Bridge&) const = default;
  };
  struct Other {
    bool operator==(const Other&) const = default;
  };

  std::variant<App, Bridge, Other> kind = Other{};
  bool operator==(const PipePeer&) const = default;

  bool is_app() const { return std::holds_alternative<App>(kind); }
  bool is_bridge() const { return std::holds_alternative<Bridge>(kind); }
};

// What the peer check asks of the system about other processes. Tests hand it a fixture.
class ProcessQueries {
 public:
  virtual ~ProcessQueries() = default;
  // True when the process's full image path names the file NAME in the service's folder.
  virtual bool image_is(std::uint32_t pid, std::string_view name) = 0;
  // The one process PID as a snapshot shows it (executable name in lower case, its parent, its creation
  // time), from one look at it; none when it does not run.
  virtual std::optional<platform::ProcessEntry> entry(std::uint32_t pid) = 0;
  // The string SID of the user of the process's token.
  virtual std::optional<std::string> token_user_sid(std::uint32_t pid) = 0;
};

// The queries against this machine's processes, for a service installed in SERVICE_DIR (a Windows path).
class SystemProcessQueries final : public ProcessQueries {
 public:
  // Told what the pipe connection of the process CLIENT holds already: the image it runs (read through the
  // connection) and the SID of the user it connected as, so that the client's process is not opened again.
  SystemProcessQueries(std::optional<std::string> service_dir, std::uint32_t client,
                       const Result<std::string>& client_image, std::optional<std::string> client_sid)
      : service_dir_(std::move(service_dir)),
        client_(client),
        client_sid_(std::move(client_sid)),
        last_image_(std::in_place, client, lower_case_image(client_image)) {}
  bool image_is(std::uint32_t pid, std::string_view name) override;
  std::optional<platform::ProcessEntry> entry(std::uint32_t pid) override;
  std::optional<std::string> token_user_sid(std::uint32_t pid) override;

 private:
  std::optional<std::string> service_dir_;
  std::uint32_t client_;
  std::optional<std::string> client_sid_;
  // The image of the process asked about last: the peer check asks about the client twice in a row.
  std::optional<std::pair<std::uint32_t, std::optional<std::string>>> last_image_;
};

// Classifies the client with process id CLIENT_PID (none when the system could not tell it).
// Never fails: whatever cannot be determined gives Other (or App without SID).
PipePeer verify_pipe_peer(std::optional<std::uint32_t> client_pid, ProcessQueries& processes);

}  // namespace vantoro::service
