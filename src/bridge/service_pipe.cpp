#include "bridge/service_pipe.h"

#include <cerrno>

#include "platform/os_error.h"
#include "platform/pipe.h"

namespace vantoro::bridge {
namespace {

class PlatformConnection final : public PipeConnection {
 public:
  explicit PlatformConnection(platform::PipeConnection connection) : connection_(std::move(connection)) {}

  Result<std::size_t> write(std::string_view bytes) override {
    if (auto written = connection_.write_all(bytes); !written) return written.error();
    return bytes.size();
  }
  Result<std::size_t> read(std::span<char> into) override {
    auto got = connection_.read_some(into);
    // A service that closed its end before reading all we sent resets the connection: that is the broken pipe
    // of a closed handle, the end of the stream.
    if (!got.ok() && got.message() == platform::os_error(ECONNRESET).message) return std::size_t{0};
    return got;
  }

 private:
  platform::PipeConnection connection_;
};

}  // namespace

Result<std::unique_ptr<PipeConnection>> ServicePipe::open() {
  auto connection = platform::connect_pipe(kServicePipeName);
  if (!connection.ok()) return connection.error();
  return std::unique_ptr<PipeConnection>(std::make_unique<PlatformConnection>(std::move(connection).value()));
}

}  // namespace vantoro::bridge
