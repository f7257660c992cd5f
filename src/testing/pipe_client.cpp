#include "testing/pipe_client.h"

namespace vantoro::testing {

// Retries connect_pipe through eventually until an attempt succeeds or LIMIT passes, and keeps
// that connection; eventually's own result is ignored because the optional already tells the
// outcome.
std::optional<platform::PipeConnection> connect_eventually(std::string_view pipe_name,
                                                           std::chrono::milliseconds limit) {
  std::optional<platform::PipeConnection> connection;
  (void)eventually(
      [&] {
        if (auto client = platform::connect_pipe(pipe_name)) connection.emplace(std::move(*client));
        return connection.has_value();
      },
      limit);
  return connection;
}

}  // namespace vantoro::testing
