#pragma once

#include <string_view>

#include "bridge/exchange.h"

namespace vantoro::bridge {

inline constexpr std::string_view kServicePipeName = R"(\\.\pipe\vantoro_ipc)";

// The service's named pipe through the platform's pipe client, a new connection for every open().
class ServicePipe final : public PipeOpener {
 public:
  Result<std::unique_ptr<PipeConnection>> open() override;
};

}  // namespace vantoro::bridge
