#pragma once

#include <span>
#include <string_view>

#include "shared/result.h"

namespace vantoro::desktop {

// What the page may do besides the app's commands, as the page transport names its operations (invoke,
// listen, openUrl, window.*, notification.*). Everything not granted here is refused.
struct WindowPermissions {
  std::string_view window_label;                // the only window with grants
  std::string_view app_origin;                  // the only origin with commands and grants
  std::span<const std::string_view> ungranted;  // operations that need no grant: the app's commands
  std::span<const std::string_view> granted;
  std::span<const std::string_view> opener_prefixes;  // openUrl takes URLs that begin with one of these …
  std::span<const std::string_view> opener_urls;      // … or equal one of these
};

// The transport's operations by name.
inline constexpr std::string_view kInvokeOperation = "invoke";
inline constexpr std::string_view kOpenUrlOperation = "openUrl";

// The grants of window "main" at APP_ORIGIN.
WindowPermissions window_permissions(std::string_view app_origin);

struct OperationRequest {
  std::string_view window_label;
  std::string_view origin;  // of the page that asks
  std::string_view operation;
  std::string_view argument;  // the URL of openUrl; not looked at for other operations
};

// Allowed, or refused with "Nicht erlaubte Operation: <operation>" (or "Nicht erlaubte URL: <url>" for an
// address the opener does not take). Checked before the operation runs; a refused one does nothing.
Status check_operation(const WindowPermissions& permissions, const OperationRequest& request);

}  // namespace vantoro::desktop
