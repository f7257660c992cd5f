#pragma once

#include <optional>
#include <string>

namespace vantoro::service {

// The backend this program was built against: base address and publishable key.
struct BackendConfig {
  std::string base_url;
  std::string publishable_key;
};

// None: this program was built without a backend.
inline std::optional<BackendConfig> backend_config() { return std::nullopt; }

}  // namespace vantoro::service
