#pragma once

#include <string_view>

#include "bridge/exchange.h"
#include "shared/records/shared_names.h"

namespace vantoro::bridge {

using records::kServicePipeName;

// The service's named pipe through the platform's pipe client, a new connection for every open().
class ServicePipe final : public PipeOpener {
 public:
  Result<std::unique_ptr<PipeConnection>> open() override;
};

}  // namespace vantoro::bridge
