#include "service/runtime/backend_config.h"

#include "shared/text/unicode.h"

namespace vantoro::service {
namespace {

constexpr std::string_view kBuiltUrl = VANTORO_BACKEND_URL;
constexpr std::string_view kBuiltKey = VANTORO_BACKEND_PUBLISHABLE_KEY;

#ifdef VANTORO_TEST_SETTINGS
constexpr bool kLoopbackHttpAllowed = true;
#else
constexpr bool kLoopbackHttpAllowed = false;
#endif

std::string_view without_trailing_slashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return url;
}

bool is_port(std::string_view text) {
  // Only one to five digits, with no range check: "99999" passes.
  return !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::optional<BackendConfig> backend_config() {
  // An empty built address means no backend, whatever the built key is.
  if (kBuiltUrl.empty()) return std::nullopt;
  return BackendConfig{std::string(kBuiltUrl), std::string(kBuiltKey)};
}

Status check_backend_address(std::string_view url) {
  const std::string_view base = without_trailing_slashes(url);
  constexpr std::string_view kHttps = "https://";
  constexpr std::string_view kLoopback = "http://127.0.0.1";
  if (base.starts_with(kHttps)) {
    const std::string_view host = base.substr(kHttps.size());
    if (!host.empty() && host.find_first_of("/?#") == std::string_view::npos) return {};
  } else if (kLoopbackHttpAllowed && base.starts_with(kLoopback)) {
    const std::string_view rest = base.substr(kLoopback.size());
    if (rest.empty() || (rest.front() == ':' && is_port(rest.substr(1)))) return {};
  }
  // The error quotes the address as given, trailing slashes included.
  return make_error("Backend-Adresse nicht erlaubt (nur https mit Host, ohne Pfad): " + std::string(url));
}

bool is_backend_address(std::string_view url, const BackendConfig& backend) {
  // The whole stripped strings are lowercased, so any path would compare case-insensitively as
  // well.
  return text::to_lower(without_trailing_slashes(url)) ==
         text::to_lower(without_trailing_slashes(backend.base_url));
}

std::string rpc_address(const BackendConfig& backend, std::string_view function) {
  return std::string(without_trailing_slashes(backend.base_url)) + "/rest/v1/rpc/" + std::string(function);
}

}  // namespace vantoro::service
