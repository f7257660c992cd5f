#include "bridge/service_pipe.h"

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
  // A service that closed its end, also before reading all we sent, ends the stream here.
  Result<std::size_t> read(std::span<char> into) override { return connection_.read_some(into); }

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
