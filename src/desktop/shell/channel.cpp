/*
 * Checks messages from the web page before the app acts on them. origin_of reduces an address to a
 * lowercased scheme and authority. accept_channel_message refuses every message whose page is not
 * at the app's origin, then parses the JSON, asks check_operation for the grant and copies each
 * operation's fields into a ChannelRequest. navigation_allowed makes the same origin comparison,
 * and new_window_goes_to_opener picks addresses for the system opener by scheme prefix.
 */
#include "desktop/shell/channel.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "shared/json/json.h"

namespace vantoro::desktop {
namespace {

constexpr std::string_view kMainWindow = "main";
// Compared against the lowercased first seven bytes of the address; seven is the length of
// "mailto:", the longest scheme here.
constexpr std::array<std::string_view, 4> kOpenerSchemes = {"http:", "https:", "mailto:", "tel:"};

Error bad_message(std::string_view fault) {
  return make_error("Ungültige Nachricht an die App: " + std::string(fault));
}

Result<std::string> text_field(const json::Value& message, std::string_view key) {
  const json::Value* value = message.find(key);
  // A missing key and a key with a non-text value get the same refusal text.
  if (value == nullptr || value->as_string() == nullptr)
    return bad_message("\"" + std::string(key) + "\" fehlt oder ist kein Text");
  return *value->as_string();
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string origin_of(std::string_view uri) {
  const std::size_t scheme_end = uri.find("://");
  // With no "://", or with "://" at the start, there is no origin: "mailto:x" gives an empty
  // string.
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const std::size_t authority_end = uri.find_first_of("/?#", scheme_end + 3);
  const std::string_view authority = uri.substr(scheme_end + 3, authority_end - (scheme_end + 3));
  // A user part is no part of the origin, and an address that carries one is never the app's own.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return {};
  return lower(uri.substr(0, scheme_end)) + "://" + lower(authority);
}

Result<ChannelRequest> accept_channel_message(const WindowPermissions& permissions, std::string_view page_uri,
                                              std::string_view message_json) {
  // Worked out before parsing, so a foreign page gets the same refusal whatever the message holds.
  const std::string origin = origin_of(page_uri);
  auto parsed = json::parse(message_json);
  if (!parsed.ok() || parsed->as_object() == nullptr) {
    // A foreign page gets the same text as an operation with no name, so nothing is told about the
    // message's shape.
    if (origin != permissions.app_origin) return make_error("Nicht erlaubte Operation: (unbekannt)");
    return bad_message("kein Objekt");
  }
  const json::Value& message = *parsed;
  const json::Value* operation = message.find("operation");
  const std::string operation_name =
      operation != nullptr && operation->as_string() != nullptr ? *operation->as_string() : "";
  // The origin is checked before the name, so a foreign page never sees a shape error.
  if (origin != permissions.app_origin)
    return make_error("Nicht erlaubte Operation: " +
                      (operation_name.empty() ? "(unbekannt)" : operation_name));
  if (operation_name.empty()) return bad_message("\"operation\" fehlt oder ist kein Text");

  ChannelRequest request;
  request.operation = operation_name;
  // The URL is read before the grant check, because check_operation receives it; for every other
  // operation it stays empty.
  if (operation_name == kOpenUrlOperation) {
    auto url = text_field(message, "url");
    if (!url.ok()) return url.error();
    request.url = *url;
  }
  if (auto granted = check_operation(permissions, {kMainWindow, origin, operation_name, request.url});
      !granted)
    return granted.error();

  if (operation_name == kInvokeOperation) {
    auto name = text_field(message, "name");
    if (!name.ok()) return name.error();
    auto arguments = text_field(message, "args");
    if (!arguments.ok()) return arguments.error();
    // "args" must be text that parses to a JSON object. The text is kept as it came, not the
    // parsed value.
    auto parsed_arguments = json::parse(*arguments);
    if (!parsed_arguments.ok() || parsed_arguments->as_object() == nullptr)
      return bad_message("\"args\" ist kein JSON-Objekt");
    request.name = *name;
    request.arguments = *arguments;
  } else if (operation_name == "listen") {
    auto event = text_field(message, "event");
    if (!event.ok()) return event.error();
    request.event = *event;
  } else if (operation_name == "window.setAlwaysOnTop") {
    const json::Value* on_top = message.find("onTop");
    if (on_top == nullptr || on_top->as_bool() == nullptr)
      return bad_message("\"onTop\" fehlt oder ist kein Wahrheitswert");
    request.on_top = *on_top->as_bool();
  } else if (operation_name == "notification.show") {
    auto title = text_field(message, "title");
    if (!title.ok()) return title.error();
    auto body = text_field(message, "body");
    if (!body.ok()) return body.error();
    request.title = *title;
    request.body = *body;
  }
  // Granted operations without their own fields, such as "window.show", carry only their name.
  return request;
}

bool navigation_allowed(const WindowPermissions& permissions, std::string_view uri) {
  // An exact comparison of lowercased origins, so an explicit port makes an address differ from
  // the same one without it.
  return origin_of(uri) == permissions.app_origin;
}

bool new_window_goes_to_opener(std::string_view uri) {
  // substr takes the whole address when it is shorter than seven bytes.
  const std::string start = lower(uri.substr(0, 7));
  return std::any_of(kOpenerSchemes.begin(), kOpenerSchemes.end(),
                     [&](std::string_view scheme) { return start.starts_with(scheme); });
}

}  // namespace vantoro::desktop
