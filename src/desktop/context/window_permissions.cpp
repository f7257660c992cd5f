/*
 * Builds the fixed grants of window "main" at a given origin and checks each page request against
 * them. The origin must match before anything else. The app's commands then pass from any window.
 * Every other operation needs window "main" and a listed grant, and openUrl further needs its
 * argument to equal a listed URL or begin with a listed prefix. The tables are namespace-scope
 * arrays, so the spans in the returned struct stay valid for the whole program.
 */
#include "desktop/context/window_permissions.h"

#include <algorithm>
#include <string>

namespace vantoro::desktop {
namespace {

constexpr std::string_view kMainWindow = "main";

// Operations here skip the window and grant checks, but not the origin check.
constexpr std::string_view kUngranted[] = {kInvokeOperation};

// Events of the app, bringing the window to the front, system notifications and the URL opener.
constexpr std::string_view kGranted[] = {
    "listen",
    "window.show",
    "window.setFocus",
    "window.setAlwaysOnTop",
    "window.unminimize",
    "notification.isPermissionGranted",
    "notification.requestPermission",
    "notification.show",
    kOpenUrlOperation,
};

// Web pages, mail and telephone links, and the system's notification settings.
constexpr std::string_view kOpenerPrefixes[] = {"mailto:", "tel:", "http://", "https://"};
// Matched whole: "ms-settings:notifications/x" neither equals this entry nor starts with any
// prefix, so it is refused.
constexpr std::string_view kOpenerUrls[] = {"ms-settings:notifications"};

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Exact match against the full URLs first, then a starts_with test against each prefix; matching
// is case-sensitive and ignores no leading white space.
bool opener_takes(const WindowPermissions& permissions, std::string_view url) {
  return contains(permissions.opener_urls, url) ||
         std::any_of(permissions.opener_prefixes.begin(), permissions.opener_prefixes.end(),
                     [&](std::string_view prefix) { return url.starts_with(prefix); });
}

Error refused(std::string_view operation) {
  return make_error("Nicht erlaubte Operation: " + std::string(operation));
}

}  // namespace

WindowPermissions window_permissions(std::string_view app_origin) {
  return {kMainWindow, app_origin, kUngranted, kGranted, kOpenerPrefixes, kOpenerUrls};
}

Status check_operation(const WindowPermissions& permissions, const OperationRequest& request) {
  // Origin comes first, so a page from another origin is refused even for invoke, which needs no
  // grant.
  if (request.origin != permissions.app_origin) return refused(request.operation);
  if (contains(permissions.ungranted, request.operation)) return {};
  if (request.window_label != permissions.window_label || !contains(permissions.granted, request.operation))
    return refused(request.operation);
  // The argument is only read for openUrl; the operation must already have passed the window and
  // grant checks.
  if (request.operation == kOpenUrlOperation && !opener_takes(permissions, request.argument))
    return make_error("Nicht erlaubte URL: " + std::string(request.argument));
  return {};
}

}  // namespace vantoro::desktop
