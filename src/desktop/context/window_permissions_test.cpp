/*
 * Runs a table of requests through the grants of window "main" at one app origin, and compares
 * each outcome with the expected refusal text, where empty means allowed. The rows cover invoke
 * from another window and from foreign origins, every granted operation, operations never granted
 * including an empty and a wrongly cased name, grants asked from another window or origin, and the
 * URLs openUrl takes and refuses.
 */
#include "desktop/context/window_permissions.h"

#include <gtest/gtest.h>

namespace vantoro::desktop {
namespace {

constexpr std::string_view kOrigin = "vantoro-app://app";

TEST(WindowPermissions, OnlyTheGrantsOfWindowMainAtTheAppsOrigin) {
  struct Case {
    std::string_view label;
    std::string_view origin;
    std::string_view operation;
    std::string_view argument;
    std::string_view refusal;  // empty: allowed
  };
  // Matching is by exact text throughout: a case change, a leading space or a longer URL that
  // begins with a listed one is refused, as the rows show. The refusal text repeats the operation
  // or URL unchanged, even when it is empty.
  const Case cases[] = {
      // The app's commands need no grant, but only its own pages may send them.
      {"main", kOrigin, "invoke", "", ""},
      {"other", kOrigin, "invoke", "", ""},
      {"main", "http://127.0.0.1:8080", "invoke", "", "Nicht erlaubte Operation: invoke"},
      {"main", "null", "invoke", "", "Nicht erlaubte Operation: invoke"},
      // Events, bringing the window to the front, notifications.
      {"main", kOrigin, "listen", "", ""},
      {"main", kOrigin, "window.show", "", ""},
      {"main", kOrigin, "window.setFocus", "", ""},
      {"main", kOrigin, "window.setAlwaysOnTop", "true", ""},
      {"main", kOrigin, "window.unminimize", "", ""},
      {"main", kOrigin, "notification.isPermissionGranted", "", ""},
      {"main", kOrigin, "notification.requestPermission", "", ""},
      {"main", kOrigin, "notification.show", "", ""},
      // Everything else the page might ask for.
      {"main", kOrigin, "window.close", "", "Nicht erlaubte Operation: window.close"},
      {"main", kOrigin, "window.hide", "", "Nicht erlaubte Operation: window.hide"},
      {"main", kOrigin, "window.setSize", "", "Nicht erlaubte Operation: window.setSize"},
      {"main", kOrigin, "window.setPosition", "", "Nicht erlaubte Operation: window.setPosition"},
      {"main", kOrigin, "window.setTitle", "", "Nicht erlaubte Operation: window.setTitle"},
      {"main", kOrigin, "window.create", "", "Nicht erlaubte Operation: window.create"},
      {"main", kOrigin, "opener.revealItemInDir", "/etc", "Nicht erlaubte Operation: opener.revealItemInDir"},
      {"main", kOrigin, "", "", "Nicht erlaubte Operation: "},
      {"main", kOrigin, "Listen", "", "Nicht erlaubte Operation: Listen"},
      // Grants hold for window "main" at the app's origin only.
      {"settings", kOrigin, "listen", "", "Nicht erlaubte Operation: listen"},
      {"main", "https://evil.example", "window.show", "", "Nicht erlaubte Operation: window.show"},
      {"main", "vantoro-app://app.evil", "listen", "", "Nicht erlaubte Operation: listen"},
      {"main", "https://evil.example", "openUrl", "https://x.example", "Nicht erlaubte Operation: openUrl"},
      // The opener's addresses.
      {"main", kOrigin, "openUrl", "https://www.vantoro.app/support", ""},
      {"main", kOrigin, "openUrl", "http://127.0.0.1:54324/site", ""},
      {"main", kOrigin, "openUrl", "mailto:support@vantoro.app", ""},
      {"main", kOrigin, "openUrl", "tel:+41441234567", ""},
      {"main", kOrigin, "openUrl", "ms-settings:notifications", ""},
      {"main", kOrigin, "openUrl", "ms-settings:privacy", "Nicht erlaubte URL: ms-settings:privacy"},
      {"main", kOrigin, "openUrl", "ms-settings:notifications/x",
       "Nicht erlaubte URL: ms-settings:notifications/x"},
      {"main", kOrigin, "openUrl", "file:///etc/passwd", "Nicht erlaubte URL: file:///etc/passwd"},
      {"main", kOrigin, "openUrl", "/etc/passwd", "Nicht erlaubte URL: /etc/passwd"},
      {"main", kOrigin, "openUrl", "C:\\Windows\\System32\\cmd.exe",
       "Nicht erlaubte URL: C:\\Windows\\System32\\cmd.exe"},
      {"main", kOrigin, "openUrl", "javascript:alert(1)", "Nicht erlaubte URL: javascript:alert(1)"},
      {"main", kOrigin, "openUrl", "vantoro://callback", "Nicht erlaubte URL: vantoro://callback"},
      {"main", kOrigin, "openUrl", " https://x.example", "Nicht erlaubte URL:  https://x.example"},
      {"main", kOrigin, "openUrl", "", "Nicht erlaubte URL: "},
  };
  // Built once for all rows; the returned spans refer to fixed tables, so nothing the loop reads
  // goes out of scope.
  const WindowPermissions permissions = window_permissions(kOrigin);
  for (const Case& c : cases) {
    // Every row passes an argument, but check_operation only looks at it for openUrl, so other
    // rows leave it empty or set it freely.
    const Status status = check_operation(permissions, {c.label, c.origin, c.operation, c.argument});
    // The comparison is by message text, with the empty string standing for allowed. On a
    // mismatch, the whole row is printed so the failing case can be found.
    EXPECT_EQ(status.ok() ? std::string() : status.message(), c.refusal)
        << c.label << " " << c.origin << " " << c.operation << " " << c.argument;
  }
}

}  // namespace
}  // namespace vantoro::desktop
