#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "desktop/context/window_permissions.h"
#include "shared/result.h"

// The page's calls into the app: messages of the injected script (transport_script.h) through the web view's
// script message handler, each answered once.
namespace vantoro::desktop {

// One call of the page, its shape checked.
struct ChannelRequest {
  std::string operation;  // "invoke", "listen", "openUrl", "window.show", "notification.show", ...
  std::string name;       // invoke: the command
  std::string arguments;  // invoke: the arguments as one JSON text
  std::string event;      // listen
  std::string url;        // openUrl
  bool on_top = false;    // window.setAlwaysOnTop
  std::string title;      // notification.show
  std::string body;       // notification.show
};

// The origin ("scheme://host[:port]") of an absolute URI; empty when it has none.
std::string origin_of(std::string_view uri);

// Reads MESSAGE_JSON (the message as JSON text) shown by the page at PAGE_URI and checks it against the
// grants of window "main". Any message is refused while the view shows a page of another origin, before its
// shape is looked at; then a message that is no object with a text "operation", an operation outside the
// grants, or fields of the wrong type, is refused with a plain text that names the fault.
Result<ChannelRequest> accept_channel_message(const WindowPermissions& permissions, std::string_view page_uri,
                                              std::string_view message_json);

// Navigation of any frame stays at the app's origin.
bool navigation_allowed(const WindowPermissions& permissions, std::string_view uri);
// A new window's address that goes to the system's opener instead (http, https, mailto, tel).
bool new_window_goes_to_opener(std::string_view uri);

}  // namespace vantoro::desktop
