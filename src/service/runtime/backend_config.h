#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "shared/result.h"

namespace vantoro::service {

// The backend the service talks to: base address and publishable key.
struct BackendConfig {
  std::string base_url;
  std::string publishable_key;
  bool operator==(const BackendConfig&) const = default;
};

// The total time limit of one backend request, per kind of client.
struct BackendLimits {
  std::chrono::milliseconds lesson{std::chrono::seconds(10)};
  // Plans, the logbook upload and the sign-in.
  std::chrono::milliseconds standard{std::chrono::seconds(20)};
  // The last logbook upload at the service's stop.
  std::chrono::milliseconds final_upload{std::chrono::seconds(3)};
};

// The backend a running service talks to, chosen at its start and handed to its parts.
struct BackendSettings {
  std::optional<BackendConfig> config;
  BackendLimits limits;
};

// The backend this program was built against (build settings VANTORO_BACKEND_URL and
// VANTORO_BACKEND_PUBLISHABLE_KEY); none when it was built without one.
std::optional<BackendConfig> backend_config();

// The backend address rule: https, or http to 127.0.0.1 in builds made for tests; scheme and host
// (and port) without a path. The error names what is wrong.
Status check_backend_address(std::string_view url);

// Whether URL is the base address of BACKEND: the same but for the letter case of scheme and host and for
// trailing "/".
bool is_backend_address(std::string_view url, const BackendConfig& backend);

// The address of the remote function FUNCTION: the base without its trailing "/", then
// "/rest/v1/rpc/" and the name.
std::string rpc_address(const BackendConfig& backend, std::string_view function);

}  // namespace vantoro::service
