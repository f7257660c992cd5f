/*
 * Opens an address with the desktop's default handler for its scheme through GIO, and turns a
 * failed launch into an error that carries GIO's message.
 */
#include <gio/gio.h>

#include <string>

#include "platform/shell.h"

namespace vantoro::platform {

Status open_url(std::string_view url) {
  GError* error = nullptr;
  const std::string text(url);
  if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) return {};
  std::string message = error != nullptr ? error->message : "unbekannter Fehler";
  g_clear_error(&error);
  return make_error("Die Adresse kann nicht geöffnet werden: " + message);
}

}  // namespace vantoro::platform
