/*
 * Opens the service's named pipe and accepts it only when the process at the other end passes a
 * check. ServicePipeOpener::open connects, checks the peer's process id with check_pipe_server,
 * and then wraps the platform connection as a PipeConnection. A server passes if it runs as the
 * local system account. Otherwise its executable must have the expected file name and lie in the
 * expected folder or its resources subfolder. expected_server_beside_app takes that folder from
 * the running executable's path.
 */
#include "desktop/core/service_pipe.h"

#include <limits>

#include "platform/pipe.h"
#include "platform/winpath.h"

namespace vantoro::desktop {
namespace {

constexpr std::string_view kSystemAccountSid = "S-1-5-18";
constexpr std::string_view kResourcesFolder = "resources";

class PlatformConnection final : public PipeConnection {
 public:
  explicit PlatformConnection(platform::PipeConnection connection) : connection_(std::move(connection)) {}

  Status write_all(std::string_view bytes) override { return connection_.write_all(bytes); }
  // Lines are read with no length cap, since the limit passed is the largest size_t.
  Result<std::string> read_line() override {
    return connection_.read_line(std::numeric_limits<std::size_t>::max());
  }

 private:
  platform::PipeConnection connection_;
};

// If the owner SID cannot be read, the process counts as not system, and the image path check
// decides.
bool runs_as_system(const platform::Process& process) {
  auto sid = process.user_sid();
  return sid.ok() && *sid == kSystemAccountSid;
}

bool is_expected_image(std::string_view image, const ExpectedServer& expected) {
  // File names and folders are compared without regard to case, so "Vantoro.EXE" matches
  // "vantoro.exe".
  if (platform::win_lower(platform::win_file_name(image)) != platform::win_lower(expected.image_name))
    return false;
  const auto folder = platform::win_parent(image);
  if (!folder) return false;
  return platform::win_paths_equal(*folder, expected.folder) ||
         platform::win_paths_equal(*folder, platform::win_join(expected.folder, kResourcesFolder));
}

}  // namespace

Result<ExpectedServer> expected_server_beside_app() {
  auto own = platform::current_executable_path();
  if (!own.ok()) return own.error();
  auto folder = platform::win_parent(*own);
  if (!folder) return make_error("Programmordner unbekannt: " + *own);
  return ExpectedServer{std::move(*folder)};
}

Status check_pipe_server(platform::ProcessId pid, const ExpectedServer& expected) {
  auto process = platform::Process::open(pid);
  if (!process.ok()) return make_error("Pipe-Server nicht prüfbar: " + process.message());
  // A process running as SYSTEM is accepted without looking at its image path.
  if (runs_as_system(*process)) return {};
  auto image = process->image_path();
  if (!image.ok()) return make_error("Pipe-Server nicht prüfbar: " + image.message());
  if (!is_expected_image(*image, expected))
    return make_error("Pipe gehört einem fremden Programm: " + *image);
  return {};
}

Result<std::unique_ptr<PipeConnection>> ServicePipeOpener::open() {
  auto connection = platform::connect_pipe(kServicePipeName);
  if (!connection.ok()) return connection.error();
  // If the check fails, the connection is destroyed on return and only the error reaches the
  // caller.
  if (auto server = check_pipe_server(connection->peer_process_id(), expected_); !server)
    return server.error();
  return std::unique_ptr<PipeConnection>(std::make_unique<PlatformConnection>(std::move(connection).value()));
}

}  // namespace vantoro::desktop
